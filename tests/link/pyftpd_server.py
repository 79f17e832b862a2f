"""An FTP server that no one here wrote, for the client's tests: pyftpdlib, serving one
folder per argument (each on its own ephemeral loopback port) to the user rdx7310 with an
empty password, with write access. Prints "listening on 127.0.0.1:PORT" for each folder, in
order, then serves until it is terminated."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def handler_for(folder):
    authorizer = DummyAuthorizer()
    authorizer.add_user("rdx7310", "", folder, perm="elradfmw")
    # A refused login is answered at once (not after pyftpdlib's usual pause), so that the
    # client's reply time-out is not what the test measures.
    return type("Handler", (FTPHandler,), {"authorizer": authorizer, "auth_failed_timeout": 0})


def main(folders):
    logging.basicConfig(level=logging.CRITICAL)
    servers = [FTPServer(("127.0.0.1", 0), handler_for(folder)) for folder in folders]
    for server in servers:
        host, port = server.socket.getsockname()[:2]
        print("listening on %s:%d" % (host, port), flush=True)
    # All servers share one event loop, so serving one serves them all.
    servers[0].serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
