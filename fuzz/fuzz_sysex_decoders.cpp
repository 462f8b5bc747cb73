// Arbitrary bytes into both sysex decoders: SysexData (as a whole message) and the stream decoder (byte
// by byte). Each input is tried as it is and behind each decoder's header, so that the fuzzer reaches
// the packet decoding quickly.
#include "sysexdata.h"
#include "sysexstream.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void decodeWhole(const QByteArray& msg)
{
    SysexData data(msg);
    data.process();
    int build = 0;
    bool intact = false;
    QString version;
    if (data.firmwareStatus(build, intact, version) && (build < 0 || build > 0xFFFF))
        std::abort();
}

void decodeStream(const QByteArray& msg)
{
    sx_stream_reset();
    for (char c : msg)
        sx_process(static_cast<unsigned char>(c));
    int build = 0, status = 0;
    char version[SX_VERSION_SIZE];
    if (fw_status_get(&build, &status, version) && std::strlen(version) >= size_t(SX_VERSION_SIZE))
        std::abort();
    if (std::strlen(get_sysex_debug()) > size_t(SX_DATA_SIZE))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QByteArray device("\xF0\x00\x01\x55\x7A\x14\x00", 7);
    static const QByteArray stream("\xF0\x00\x1B\x48\x7A\x01\x00", 7);

    decodeWhole(input);
    decodeWhole(device + input);
    decodeStream(input);
    decodeStream(stream + input);
    return 0;
}
