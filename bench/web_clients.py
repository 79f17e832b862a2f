#!/usr/bin/python3
"""Clients of the monitor's event stream, for bench/web_events.sh.

  web_clients.py follow HOST:PORT COUNT SECONDS
      COUNT clients follow /api/v1/events for SECONDS, reading as fast as the stream comes;
      prints "clients events bytes fewest closed": the events and bytes of all of them, the
      events of the client that got fewest, and how many the server closed.
  web_clients.py stall HOST:PORT TIMEOUT
      one client reads the response's headers and then nothing; prints the seconds until the
      server closed its connection (seen without reading, as POLLRDHUP), or "open" after
      TIMEOUT seconds.
"""
import select
import socket
import sys
import time

POLLRDHUP = 0x2000


def connect(address):
    host, port = address.rsplit(":", 1)
    s = socket.create_connection((host, int(port)), timeout=10)
    s.sendall(b"GET /api/v1/events HTTP/1.1\r\nHost: " + host.encode() + b"\r\n\r\n")
    return s


def follow(address, count, seconds):
    sockets = [connect(address) for _ in range(count)]
    poller = select.poll()
    events = {}
    for s in sockets:
        s.setblocking(False)
        poller.register(s, select.POLLIN)
        events[s.fileno()] = [0, 0, b""]  # events, bytes, the tail of what came
    closed = 0
    end = time.monotonic() + seconds
    by_fd = {s.fileno(): s for s in sockets}
    while time.monotonic() < end:
        for fd, _ in poller.poll(200):
            s = by_fd[fd]
            try:
                chunk = s.recv(1 << 16)
            except BlockingIOError:
                continue
            except ConnectionError:
                chunk = b""
            if not chunk:
                poller.unregister(fd)
                closed += 1
                continue
            record = events[fd]
            text = record[2] + chunk
            record[0] += text.count(b"event: modem\n")
            record[1] += len(chunk)
            record[2] = text[-16:]
    counts = [e[0] for e in events.values()]
    print(count, sum(counts), sum(e[1] for e in events.values()), min(counts), closed)


def stall(address, timeout):
    s = connect(address)
    # The headers, and not a byte more than what came with them.
    s.recv(4096)
    stopped = time.monotonic()
    poller = select.poll()
    poller.register(s, POLLRDHUP)
    end = stopped + timeout
    while time.monotonic() < end:
        ready = poller.poll(100)
        if ready and ready[0][1] & (POLLRDHUP | select.POLLHUP | select.POLLERR):
            print("%.2f" % (time.monotonic() - stopped))
            return
    print("open")


if __name__ == "__main__":
    mode, address = sys.argv[1], sys.argv[2]
    if mode == "follow":
        follow(address, int(sys.argv[3]), float(sys.argv[4]))
    else:
        stall(address, float(sys.argv[3]))
