#include "symbols/symbol_table.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/messages.h"
#include "platform/system_memory.h"

namespace koble {

namespace {

std::string_view CutName(std::string_view name) { return name.substr(0, kSymbolNameLength); }

}  // namespace

int AllocateSymbolPool(Context& ctx, int count) {
    std::uint64_t available = AvailableMemory();
    WriteConsole(ctx, "Memory available: " + std::to_string(available));

    SymbolState& s = ctx.symbols;
    s.SymbolPool.reset();
    s.poolCapacity = 0;
    s.SymbolCount = 0;
    s.index.clear();
    if (count < 0) count = 0;
    std::uint64_t needed = static_cast<std::uint64_t>(count) * sizeof(SymbolRecord);
    if (available < needed) return 1;
    SymbolRecord* records = new (std::nothrow) SymbolRecord[static_cast<std::size_t>(count)];
    if (records == nullptr) return 1;
    s.SymbolPool = SymbolState::PoolRecords(records, [](SymbolRecord* r) { delete[] r; });
    s.poolCapacity = count;
    // Buckets for every record at once, so that defining never rehashes.
    s.index.assign(kIndexSlots, -1);
    return 0;
}

SymbolState::PoolRecords MakeSymbolRecords(std::size_t count) {
    return SymbolState::PoolRecords(new SymbolRecord[count](), [](SymbolRecord* r) { delete[] r; });
}

void ReleaseSymbolPool(Context& ctx) {
    SymbolState& s = ctx.symbols;
    s.SymbolPool.reset();
    s.poolCapacity = 0;
    s.SymbolCount = 0;
    s.index.clear();
}

std::string_view SymbolName(const SymbolRecord& record) { return std::string_view(record.name, record.nameLength); }

namespace {

// A name cut to 18 characters, zero-padded as the records hold it, so that
// hashing and comparing work on whole words.
struct NameKey {
    unsigned char bytes[24];
    std::size_t length;
};

NameKey MakeKey(std::string_view name) {
    NameKey key{};
    key.length = name.size() < kSymbolNameLength ? name.size() : kSymbolNameLength;
    if (key.length) std::memcpy(key.bytes, name.data(), key.length);
    return key;
}

std::uint32_t HashName(const NameKey& key) {
    std::uint64_t w[3];
    std::memcpy(w, key.bytes, sizeof w);
    std::uint64_t h =
        (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^ (w[2] * 0x165667B19E3779F9ull) ^ key.length;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

// Records are written only by DefineSymbol, which zero-pads their names.
bool Matches(const SymbolRecord& r, const NameKey& key) {
    return r.nameLength == key.length && std::memcmp(r.name, key.bytes, sizeof r.name) == 0;
}

// The slot that holds the name's record, or the empty slot where it would go.
// Records are never removed, so a probe ends at the first empty slot.
std::size_t IndexSlot(const SymbolState& s, const NameKey& key) {
    const std::size_t mask = s.index.size() - 1;
    std::size_t slot = HashName(key) & mask;
    for (;;) {
        std::int32_t i = s.index[slot];
        if (i < 0 || Matches(s.SymbolPool[static_cast<std::size_t>(i)], key)) return slot;
        slot = (slot + 1) & mask;
    }
}

}  // namespace

int DefineSymbol(Context& ctx, std::string_view name, std::int32_t value) {
    SymbolState& s = ctx.symbols;
    int limit = s.poolCapacity < SymbolPoolSize ? s.poolCapacity : SymbolPoolSize;
    if (!s.SymbolPool || s.SymbolCount >= limit || s.index.size() != kIndexSlots) return 1;
    name = CutName(name);
    std::int32_t i = s.SymbolCount;
    SymbolRecord& r = s.SymbolPool[static_cast<std::size_t>(i)];
    std::memset(r.name, 0, sizeof r.name);
    if (!name.empty()) std::memcpy(r.name, name.data(), name.size());
    r.nameLength = static_cast<std::uint8_t>(name.size());
    r.definedInPass = static_cast<std::uint8_t>(PassNumberOf(ctx.run.pass));
    r.value = value;
    s.SymbolCount = i + 1;
    // Only the first record of a name is indexed: the scan finds that one.
    std::size_t slot = IndexSlot(s, MakeKey(name));
    if (s.index[slot] < 0 || s.index[slot] >= i) s.index[slot] = i;
    return 0;
}

bool FindSymbol(const Context& ctx, std::string_view name, std::int32_t& index, std::int16_t* hint) {
    const SymbolState& s = ctx.symbols;
    if (s.index.size() != kIndexSlots || s.SymbolCount == 0) return false;
    name = CutName(name);
    // A record remembered for this statement is the answer when it carries
    // the name: it was found as the first record of its name, records are
    // never rewritten, and later ones of the same name come after it.
    if (hint && !name.empty()) {
        const std::int32_t h = *hint;
        if (h >= 0 && h < s.SymbolCount) {
            const SymbolRecord& r = s.SymbolPool[static_cast<std::size_t>(h)];
            if (r.nameLength == name.size() && std::memcmp(r.name, name.data(), name.size()) == 0) {
                index = h;
                return true;
            }
        }
    }
    std::int32_t i = s.index[IndexSlot(s, MakeKey(name))];
    if (i < 0 || i >= s.SymbolCount) return false;
    if (hint && i <= INT16_MAX) *hint = static_cast<std::int16_t>(i);
    index = i;
    return true;
}

bool IsValidSymbolName(std::string_view name) {
    for (char c : name) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace koble
