#!/usr/bin/env python3
"""Writes the seeds of the ftp_client target: the scripted servers' dialogues of the link
tests (a whole conversation, greetings that wait, a trickle, a stall, refusals, error
replies after the data, 421, a server that drops the connection) in the target's input form.
Run from the top of the tree: python3 fuzz/make_ftp_client_seeds.py"""
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "ftp_client")
CONTROL, DATA, BACK, END, CLOSE = 0, 1, 2, 3, 4


def ev(kind, after_ms=0, payload=b""):
    steps = min(after_ms // 200, 31)
    head = bytes([(steps << 3) | kind])
    if kind in (BACK, END, CLOSE):
        return head
    out = b""
    while True:
        piece, payload = payload[:255], payload[255:]
        out += head + bytes([len(piece)]) + piece
        head = bytes([kind])
        if not payload:
            return out


def say(text, after_ms=0):
    return ev(CONTROL, after_ms, text.encode() + b"\r\n")


def login():
    return say("220 modem ready") + say("331 password") + say("230 logged in") + say("200 type I")


def frame(size=2048):
    return bytes((k * 37 + 11) & 0xFF for k in range(size))


def fetch(body, final="226 done", after_ms=0):
    return (say("200 port") + say("150 opening") + ev(BACK) + ev(DATA, after_ms, body) + ev(END)
            + say(final))


def upload(final="226 stored"):
    return say("200 port") + say("150 ready for the image") + ev(BACK) + say(final)


WHOLE = login() + fetch(frame()) + fetch(b"FLASH 10/100\r\n") + upload() + say("221 bye")
SEEDS = {
    "whole-conversation": b"\0" + WHOLE,
    "whole-conversation-v6": b"\2" + WHOLE,
    "connect-refused": b"\1",
    "pipelined": b"\4" + login() + fetch(frame()) + say("150 opening") + say("200 port") + ev(BACK)
    + ev(DATA, 0, b"FLASH 5/9\r\n") + ev(END) + say("226 done"),
    "pipelined-refused": b"\4" + login() + say("200 port") + say("550 not now") + fetch(frame()),
    "multiline-greeting": b"\0" + say("220-welcome") + say(" to the modem") + say("220 ready")
    + say("230 no password needed") + say("200 type I"),
    "greetings-120": b"\0" + say("120 ready in a moment") + say("120 ready in a moment", 4800)
    + say("220 ready", 4800) + say("331 p") + say("230 in") + say("200 t"),
    "login-refused": b"\0" + say("220 ready") + say("331 p") + say("530 not logged in"),
    "short-frame": b"\0" + login() + fetch(frame(2000)),
    "long-frame": b"\0" + login() + fetch(frame(2050)),
    "trickle": b"\0" + login() + say("200 port") + say("150 opening") + ev(BACK)
    + b"".join(ev(DATA, 4000, b"x") for _ in range(8)),
    "data-stall": b"\0" + login() + say("200 port") + say("150 opening") + ev(BACK)
    + ev(DATA, 0, frame(300)) + ev(END, 6000) + say("226 done", 6000),
    "no-connect-back": b"\0" + login() + say("200 port") + say("150 opening") + say("425 no data"),
    "retr-refused": b"\0" + login() + say("200 port") + say("550 not now")
    + fetch(b"FLASH 0/0\r\n"),
    "storage-exceeded": b"\0" + login() + fetch(frame()) + fetch(b"ok\r\n")
    + upload("552 exceeded storage allocation"),
    "upload-incomplete": b"\0" + login() + fetch(frame()) + fetch(b"ok\r\n")
    + upload("451 Upload incomplete"),
    "service-closing": b"\0" + login() + say("421 closing"),
    "control-dropped": b"\0" + login() + say("200 port") + ev(CLOSE),
    "reply-out-of-place": b"\0" + login() + say("226 nothing was sent") + fetch(frame()),
    "long-line": b"\0" + say("220-" + "x" * 700) + say("220 ready") + say("230 in") + say("200 t"),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
