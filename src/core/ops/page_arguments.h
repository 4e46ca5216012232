#pragma once
// Reading the item lists of the copy and delete arguments: every top-level member whose value
// is an array contributes its elements in order, whatever the member's name.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zym {

struct ObjectItem
{
    std::string object;
    std::int64_t filesize = 0;
    // "name": the copy's own name in the target folder instead of the source's (a rename is a
    // copy into the same folder under a new name); empty, or a text with "/", keeps the source's.
    std::string name;
};

struct ItemArguments
{
    std::map<std::string, std::string> texts; // top-level string members
    std::vector<ObjectItem> items;            // elements with a non-empty "object"

    std::string Text(const std::string& name) const
    {
        const auto it = texts.find(name);
        return it == texts.end() ? "" : it->second;
    }
};

// nullopt when the text is not a JSON object.
std::optional<ItemArguments> ParseItemArguments(const std::string& argument);

} // namespace zym
