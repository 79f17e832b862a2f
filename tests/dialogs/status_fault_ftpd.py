"""A modem whose "status:" goes bad, for the reFLASH tests: pyftpdlib serving FOLDER to the
user rdx7310 with an empty password, with write access (the upload lands in FOLDER). The first
GOOD reads of "status:" give the text of FOLDER/status:; every later one is answered by
closing the control connection. Prints "listening on 127.0.0.1:PORT", then serves until it is
terminated.
    status_fault_ftpd.py FOLDER GOOD"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main(folder, good):
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("rdx7310", "", folder, perm="elradfmw")
    reads = [0]

    class Handler(FTPHandler):
        def ftp_RETR(self, file):
            if os.path.basename(file) == "status:":
                reads[0] += 1
                if reads[0] > good:
                    self.close()
                    return None
            return FTPHandler.ftp_RETR(self, file)

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), Handler)
    host, port = server.socket.getsockname()[:2]
    print("listening on %s:%d" % (host, port), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
