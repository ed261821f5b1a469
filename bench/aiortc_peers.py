#!/usr/bin/python3
# The reference for the data-channel benchmark: two aiortc peers in one
# process move COUNT messages of SIZE bytes over loopback. Prints
# "<seconds> <peak resident KiB> <start resident KiB>". Run it inside a
# private network namespace with only loopback up.
import asyncio
import resource
import sys

import aioice.ice
from aiortc import RTCPeerConnection

# The ICE library leaves loopback out of its host addresses; loopback is all
# the namespace has.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


async def main(count, size):
    start_rss = resident_kib()
    host, joiner = RTCPeerConnection(), RTCPeerConnection()
    channel = host.createDataChannel("kavelon")
    done = asyncio.Event()
    opened = asyncio.Event()
    received = 0

    @joiner.on("datachannel")
    def on_channel(remote):
        @remote.on("message")
        def on_message(message):
            nonlocal received
            received += 1
            if received == count:
                done.set()

    channel.on("open", opened.set)
    await host.setLocalDescription(await host.createOffer())
    await joiner.setRemoteDescription(host.localDescription)
    await joiner.setLocalDescription(await joiner.createAnswer())
    await host.setRemoteDescription(joiner.localDescription)
    await opened.wait()

    low = asyncio.Event()
    channel.bufferedAmountLowThreshold = 1 << 20
    channel.on("bufferedamountlow", low.set)
    payload = bytes(size)
    loop = asyncio.get_running_loop()
    began = loop.time()
    for _ in range(count):
        channel.send(payload)
        if channel.bufferedAmount > 4 << 20:
            low.clear()
            await low.wait()
    await done.wait()
    elapsed = loop.time() - began
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    await host.close()
    await joiner.close()
    print(f"{elapsed:.6f} {peak} {start_rss}")


asyncio.run(main(int(sys.argv[1]), int(sys.argv[2])))
