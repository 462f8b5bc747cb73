#pragma once

#include <QByteArray>

// A stand-in for the device's firmware image, for tests only: it has the structure of the real image (one
// sysex message: the header, 50 fill bytes, 176 packets separated by runs of zero bytes, F7), but its
// blocks hold pseudo-random bytes. It must never be sent to a real device.
//
//   packet 1        firmware status (type 5, one 15-byte segment): build 22, intact ("GG"), version "1.0"
//   then 58 times   a block header (type 6: address, byte count and sector number, 8 bytes) followed by
//                   two data blocks (type 7, at most 512 bytes each); a second status packet follows the
//                   29th sector
//   between every two packets 16 zero bytes
namespace StandinFirmware {

constexpr int kSize = 73922;
constexpr int kFill = 50;
constexpr int kPackets = 176;
constexpr int kBuild = 22;
constexpr const char* kVersion = "1.0";
constexpr int kSectors = 58;
constexpr int kSectorBytes = 1024;
constexpr int kBlockBytes = 512;
constexpr int kLastBlockBytes = 368;
constexpr int kGap = 16;
constexpr int kStatusLen = 15;

// Builds the image with the sysex encoder; an empty array if it did not come out at kSize bytes.
QByteArray build();

} // namespace StandinFirmware
