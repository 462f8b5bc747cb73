// The simulated device's reader of the editor's sysex: any bytes must decode without a fault, and every
// packet it reads intact must survive being written again and read back.
#include "simsysexcodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const SimMessage message = SimSysexCodec::decode(input);
    for (const SimPacket& packet : message.packets) {
        if (!packet.intact)
            continue;
        const SimMessage again =
            SimSysexCodec::decode(SimSysexCodec::encode(packet.type, packet.segments, 10));
        if (!again.error.isEmpty() || again.packets.size() != 1 ||
            again.packets.first().type != packet.type || again.packets.first().segments != packet.segments)
            std::abort();
    }
    return 0;
}
