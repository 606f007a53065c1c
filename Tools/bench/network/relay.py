"""A counting UDP relay on loopback: datagrams to LISTEN_PORT go on to 127.0.0.1:TARGET_PORT
from one socket per sender, and the answers go back to that sender. Counts the bytes each
way (UDP payloads) until SIGTERM or SIGINT, then prints "bytes_to_server <n>" and
"bytes_to_clients <n>". Only loopback addresses are used.

Usage: relay.py LISTEN_PORT TARGET_PORT
"""
import selectors
import signal
import socket
import sys

listen_port, target_port = int(sys.argv[1]), int(sys.argv[2])
target = ("127.0.0.1", target_port)
front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
front.bind(("127.0.0.1", listen_port))
selector = selectors.DefaultSelector()
selector.register(front, selectors.EVENT_READ, None)
upstream = {}
counts = {"to_server": 0, "to_clients": 0}
running = True


def stop(*_):
    global running
    running = False


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)
print("relay ready", flush=True)
while running:
    for key, _ in selector.select(timeout=0.2):
        sock, sender = key.fileobj, key.data
        try:
            data, address = sock.recvfrom(65536)
        except OSError:
            continue
        if sender is None:
            if address not in upstream:
                link = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                link.bind(("127.0.0.1", 0))
                upstream[address] = link
                selector.register(link, selectors.EVENT_READ, address)
            counts["to_server"] += len(data)
            upstream[address].sendto(data, target)
        else:
            counts["to_clients"] += len(data)
            front.sendto(data, sender)
print(f"bytes_to_server {counts['to_server']}")
print(f"bytes_to_clients {counts['to_clients']}", flush=True)
