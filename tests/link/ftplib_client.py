"""An FTP client that no one here wrote, for the simulated modem's tests: Python's ftplib in
active mode, logged in as rdx7310 with an empty password. For each NAME it asks SIZE and then
reads the file with RETR, and prints one line: NAME, the size, the bytes read in hex, with
tabs between them; a refused command prints NAME and "error" and the server's reply.
Usage: ftplib_client.py HOST:PORT NAME..."""
import ftplib
import sys


def main(address, names):
    host, port = address.rsplit(":", 1)
    ftp = ftplib.FTP()
    ftp.connect(host, int(port), timeout=20)
    ftp.login("rdx7310", "")
    ftp.set_pasv(False)
    for name in names:
        try:
            size = ftp.size(name)
            data = bytearray()
            ftp.retrbinary("RETR " + name, data.extend)
            print("%s\t%d\t%s" % (name, size, data.hex()), flush=True)
        except ftplib.error_perm as refused:
            print("%s\terror\t%s" % (name, refused), flush=True)
    ftp.quit()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
