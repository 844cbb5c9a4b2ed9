/*
 * Status reads drive the simulation: they advance framesEnded_, which stamps port writes and
 * decides when scripted keys become readable. A loop polling only KeyWaiting never reaches a later
 * key's frame. Full logs drop new entries, but the adapter is still updated.
 */
#include "memory_vga.h"

namespace scroller {

void MemoryVga::SetVideoMode(std::uint8_t mode) {
    if (modeCount_ < kModeLogCapacity) {
        modes_[modeCount_++] = mode;
    }
    adapter_.ResetForModeSet();
}

void MemoryVga::WritePort(std::uint16_t port, std::uint8_t value) {
    if (portLogCount_ < kPortLogCapacity) {
        portLog_[portLogCount_++] = PortWrite{port, value, framesEnded_};
    }
    adapter_.WritePort(port, value);
}

std::uint8_t MemoryVga::ReadPort(std::uint16_t port) {
    if (port != kInputStatusPort) {
        return 0xFF;  // nothing else answers
    }
    // With 4 reads per frame, reads 0 and 1 return clear, 2 and 3 set; read 4 sees the bit fall
    // and ends the first frame.
    const bool inRetrace = statusReads_ % kReadsPerFrame >= kReadsPerFrame - kRetraceReads;
    ++statusReads_;
    if (lastReadInRetrace_ && !inRetrace) {
        ++framesEnded_;
    }
    lastReadInRetrace_ = inRetrace;
    return inRetrace ? kVerticalRetraceBit : 0;
}

bool MemoryVga::KeyWaiting() { return keysRead_ < keyCount_ && keys_[keysRead_].frame <= framesEnded_; }

std::uint8_t MemoryVga::ReadKey() {
    if (!KeyWaiting()) {
        return 0;
    }
    return keys_[keysRead_++].code;
}

bool MemoryVga::ScriptKey(std::uint64_t frame, std::uint8_t code) {
    if (keyCount_ == kKeyCapacity) {
        return false;
    }
    // Keep the script in order of arrival so the buffer hands keys out first come, first served.
    std::size_t slot = keyCount_;
    // Only strictly later keys move up, so equal frames keep their order; keys already read stay
    // put.
    while (slot > keysRead_ && keys_[slot - 1].frame > frame) {
        keys_[slot] = keys_[slot - 1];
        --slot;
    }
    keys_[slot] = ScriptedKey{frame, code};
    ++keyCount_;
    return true;
}

}  // namespace scroller
