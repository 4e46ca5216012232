/*
 * Parses the argument as a JSON object. Top-level string members are kept by name. Each element of
 * any array member that has a non-empty string "object" becomes an item, with its size and an
 * optional new name.
 */
#include "ops/page_arguments.h"

#include <cjson/cJSON.h>
#include <memory>
#include <string_view>

namespace zym {

std::optional<ItemArguments> ParseItemArguments(const std::string& argument)
{
    // The parse tree is freed on every return path, including the early nullopt.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(argument.c_str()), &cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get())) {
        return std::nullopt;
    }
    ItemArguments args;
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, root.get())
    {
        // A repeated string member keeps its last value in the map. A string member is never an
        // array, so the check below skips it.
        if (member->string != nullptr && cJSON_IsString(member) && member->valuestring != nullptr) {
            args.texts[member->string] = member->valuestring;
        }
        if (!cJSON_IsArray(member)) {
            continue;
        }
        const cJSON* element = nullptr;
        cJSON_ArrayForEach(element, member)
        {
            const cJSON* object = cJSON_GetObjectItemCaseSensitive(element, "object");
            // Elements with no usable "object" text, an empty one included, are skipped silently
            // and keep no place in the list.
            if (!cJSON_IsString(object) || object->valuestring == nullptr || object->valuestring[0] == '\0') {
                continue;
            }
            ObjectItem item{object->valuestring, 0};
            const cJSON* size = cJSON_GetObjectItemCaseSensitive(element, "filesize");
            if (cJSON_IsNumber(size)) {
                // The size is truncated toward zero, so 12.9 becomes 12. A missing or non-number
                // size leaves 0.
                item.filesize = static_cast<std::int64_t>(size->valuedouble);
            }
            const cJSON* name = cJSON_GetObjectItemCaseSensitive(element, "name");
            if (cJSON_IsString(name) && name->valuestring != nullptr &&
                std::string_view(name->valuestring).find('/') == std::string_view::npos) {
                item.name = name->valuestring;
            }
            args.items.push_back(std::move(item));
        }
    }
    return args;
}

} // namespace zym
