#include "reuse/remembered_statements.h"

namespace koble {

RememberedStatements::PartRecords& RememberedStatements::Find(const void* key, std::uint32_t part,
                                                              std::size_t partSize) {
    // Newest first: an included file is most often the one just added.
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
        if ((*it)->key == key && (*it)->part == part) return **it;
    auto records = std::make_unique<PartRecords>();
    records->key = key;
    records->part = part;
    records->records.assign(partSize, RememberedStatement{});
    parts_.push_back(std::move(records));
    return *parts_.back();
}

}  // namespace koble
