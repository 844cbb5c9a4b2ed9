// The -s step: sends the RomImage to a cartridge copier on the parallel port.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/ppdev_port.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h
class PortLayer;

// Called after pass 3; does nothing without -s. Console messages only.
// Uses port when given (tests), else the parallel port device (the first
// one unless named); either way the port is opened for the step and closed
// afterwards. Within a run, outputs is its transaction, where the image just
// written is read from. A handled signal stops the transfer
// (copierlink/transfer_interruption.h). True when the whole image was sent.
bool SendToCopier(Context& ctx, PortLayer* port, const OutputTransaction* outputs = nullptr,
                  const std::string& device = DefaultParallelPort);

// How long the copier may stay busy before one byte, and in the readiness
// test before the transfer, counted from the first status read that shows
// it busy (on the port's clock, PortLayer::Now). Times, not counts of reads:
// a fast port reads the status far more often than the DOS machines did.
constexpr std::chrono::milliseconds kByteReadyTimeLimit{100};
constexpr std::chrono::milliseconds kConsoleReadyTimeLimit{1000};

constexpr std::size_t kCopierHeaderSize = 512;  // not sent
constexpr std::size_t kCopierChunkSize = 8192;

// Sync bytes, command, argument A and B (low byte first), check byte.
using CommandBlock = std::array<std::uint8_t, 9>;

constexpr std::uint8_t kCommandDataHeader = 0x00;
constexpr std::uint8_t kCommandChunkNumber = 0x05;
constexpr std::uint8_t kCommandClosing = 0x06;
constexpr std::uint8_t kCopierCheckSeed = 0x81;  // start of every check byte

// Builds a command block with its check byte.
CommandBlock MakeCommandBlock(std::uint8_t command, std::uint16_t argumentA, std::uint16_t argumentB);

// Waits for ready (at most kByteReadyTimeLimit), puts value on the data
// lines and toggles the strobe. 0 = sent, 1 = the copier did not get ready.
int SendCopierByte(PortLayer& port, std::uint8_t value);

// Sends the nine bytes in order; 1 at the first byte that fails.
int SendCommandBlock(PortLayer& port, const CommandBlock& block);

// Sends the image after its copier header in numbered chunks, one "." per
// chunk on the console. 0 = whole image sent, 1 = the transfer broke off.
// The chunk counter is 0 again afterwards. The image is read as
// platform/output_reader.h says.
int SendRomImage(Context& ctx, PortLayer& port, std::string_view romFileName,
                 const OutputTransaction* outputs = nullptr);

}  // namespace koble
