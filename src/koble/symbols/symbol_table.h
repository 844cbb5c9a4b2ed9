// The symbol table: a pool of 8192 records in creation order, with an index
// from the 18-character name to its first record.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/symbol_record.h"

namespace koble {

constexpr std::size_t kSymbolNameLength = 18;
// Slots of the name index: twice the pool, a power of two.
constexpr std::size_t kIndexSlots = 16384;

// Reserves count records; 0 on success, 1 when they cannot be obtained.
int AllocateSymbolPool(Context& ctx, int count);
// count zeroed records for a pool (tests fill pools of their own).
SymbolState::PoolRecords MakeSymbolRecords(std::size_t count);
// Frees the pool.
void ReleaseSymbolPool(Context& ctx);
// Appends a record (name cut to 18 characters); 0, or 1 when the pool is full.
int DefineSymbol(Context& ctx, std::string_view name, std::int32_t value);
// First record whose name equals name cut to 18 characters. hint (optional)
// is where a statement keeps the record it found last: tried first, and set
// to the record found.
bool FindSymbol(const Context& ctx, std::string_view name, std::int32_t& index, std::int16_t* hint = nullptr);
// Every character a digit, a capital letter or "_" (the empty text counts as valid).
bool IsValidSymbolName(std::string_view name);
// The name of record i as a view.
std::string_view SymbolName(const SymbolRecord& record);

}  // namespace koble
