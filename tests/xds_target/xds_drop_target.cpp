// A drop window as a file manager that takes direct saves shows it, for the drag-out page test.
//
//   xds_drop_target <folder> <x> <y> <width> <height> [plain]
//
// Maps a window at the given place of the screen that takes XDND drops (version 5). A drag that
// offers XdndDirectSave0 is answered the direct save way: the source's proposed name is read
// from its window's property, "file://<folder>/<name>" is written back, the save is asked for
// through the XdndSelection, and the source's answer ("S", "F" or "E") is read. A drag that
// offers only text/uri-list gets its files copied into the folder, as a plain file manager
// does; with "plain" the direct save is not taken. Every step is one JSON line on stdout ({"ready":...},
// {"enter":[types]},
// {"status":accepted}, {"drop":...}); the program ends after the first drop.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Reply = std::unique_ptr<void, decltype(&std::free)>;

// The one X connection, opened in main before any helper below uses it.
xcb_connection_t* g_c = nullptr;
// The drop window; it is the requestor in Convert and the sender named in XdndStatus and
// XdndFinished.
xcb_window_t g_window = 0;

// Interns the name, creating the atom if needed, with a blocking round trip on each call;
// XCB_ATOM_NONE if no reply comes.
xcb_atom_t Atom(const char* name)
{
    Reply reply(
        xcb_intern_atom_reply(g_c, xcb_intern_atom(g_c, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? static_cast<xcb_intern_atom_reply_t*>(reply.get())->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Builds the string from the returned length, since the name is not NUL-terminated; empty on
// error.
std::string AtomName(xcb_atom_t atom)
{
    Reply reply(xcb_get_atom_name_reply(g_c, xcb_get_atom_name(g_c, atom), nullptr), &std::free);
    if (!reply)
        return {};
    auto* r = static_cast<xcb_get_atom_name_reply_t*>(reply.get());
    return std::string(xcb_get_atom_name_name(r), std::size_t(xcb_get_atom_name_name_length(r)));
}

// Reads a property of any type without deleting it, up to 1 << 20 four-byte units, and returns its
// value as raw bytes; format, when asked for, receives the reply's format. No reply gives an empty
// result.
std::vector<char> Property(xcb_window_t window, xcb_atom_t property, std::uint8_t* format = nullptr)
{
    Reply reply(
        xcb_get_property_reply(
            g_c, xcb_get_property(g_c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr),
        &std::free);
    if (!reply)
        return {};
    auto* r = static_cast<xcb_get_property_reply_t*>(reply.get());
    if (format)
        *format = r->format;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(r));
    const int length = xcb_get_property_value_length(r);
    return std::vector<char>(bytes, bytes + length);
}

std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        if (static_cast<unsigned char>(ch) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
            continue;
        }
        out += ch;
    }
    return out + "\"";
}

// Flushed at once so a test reading a pipe sees each line without waiting for the buffer.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Letters, digits and -._~/ stay; every other byte is %XX, as a file address wants it.
std::string Encode(const std::string& path)
{
    std::string out;
    for (const unsigned char ch : path) {
        if (std::isalnum(ch) || std::strchr("-._~/", ch)) {
            out += char(ch);
        } else {
            // Three characters plus NUL: a space becomes %20.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", ch);
            out += buf;
        }
    }
    return out;
}

// Turns %XX back into a byte with strtol in base 16, so "%20" yields a space; a "%" without two
// characters after it is copied as is.
std::string Decode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Sends a 32-bit client message of five words to the client that created the window, since
// propagate is off and the mask is empty; the flush pushes it out before the caller blocks on the
// next event.
void SendClient(xcb_window_t to, xcb_atom_t type, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    xcb_send_event(g_c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(g_c);
}

// Asks the drag's source for its data in `target` and waits for the answer.
std::vector<char> Convert(xcb_atom_t target, xcb_timestamp_t time)
{
    // The owner stores the data in this property on our window, and a SelectionNotify reports that
    // it is there.
    const xcb_atom_t into = Atom("ZYM_DROP_DATA");
    xcb_convert_selection(g_c, g_window, Atom("XdndSelection"), target, into, time);
    xcb_flush(g_c);
    // Every other event that arrives meanwhile is discarded; the loop ends with empty data if the
    // connection closes.
    while (xcb_generic_event_t* raw = xcb_wait_for_event(g_c)) {
        Reply event(raw, &std::free);
        if ((raw->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            continue;
        auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(raw);
        // A property of NONE means the owner refused the conversion.
        if (notify->property == XCB_ATOM_NONE)
            return {};
        return Property(g_window, into);
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly five arguments, or six when the sixth is "plain"; anything else prints usage and
    // exits with 2.
    if (argc != 6 && !(argc == 7 && std::strcmp(argv[6], "plain") == 0)) {
        std::fprintf(stderr, "usage: xds_drop_target <folder> <x> <y> <width> <height> [plain]\n");
        return 2;
    }
    // "plain": a file manager that takes only file lists, as one without direct saves.
    const bool plain = argc == 7;
    const std::string folder = argv[1];
    int screenNumber = 0;
    // A null display name connects to the display named by DISPLAY, and screenNumber receives its
    // default screen.
    g_c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(g_c)) {
        std::fprintf(stderr, "xds_drop_target: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(g_c));
    // Steps the root iterator forward to that screen.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;

    g_window = xcb_generate_id(g_c);
    // Above every window without a window manager's help, as a file manager's window would be.
    const std::uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    // The values follow the mask's bit order: background pixel, override-redirect on, then
    // property-change events; position and size come from argv through atoi.
    xcb_create_window(g_c, XCB_COPY_FROM_PARENT, g_window, screen->root, std::int16_t(std::atoi(argv[2])),
                      std::int16_t(std::atoi(argv[3])), std::uint16_t(std::atoi(argv[4])),
                      std::uint16_t(std::atoi(argv[5])), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    const std::uint32_t version = 5;
    // XdndAware with version 5 on the window makes XDND sources send it their messages.
    xcb_change_property(g_c, XCB_PROP_MODE_REPLACE, g_window, Atom("XdndAware"), XCB_ATOM_ATOM, 32, 1,
                        &version);
    xcb_map_window(g_c, g_window);
    xcb_flush(g_c);
    // The window id is printed so the test can aim its drag at it.
    Say("{\"ready\":true,\"window\":" + std::to_string(g_window) + "}");

    const xcb_atom_t enterType = Atom("XdndEnter"), positionType = Atom("XdndPosition"),
                     dropType = Atom("XdndDrop"), leaveType = Atom("XdndLeave"),
                     statusType = Atom("XdndStatus"), finishedType = Atom("XdndFinished"),
                     copyAction = Atom("XdndActionCopy"), directSave = Atom("XdndDirectSave0"),
                     uriList = Atom("text/uri-list"), textPlain = Atom("text/plain"),
                     typeList = Atom("XdndTypeList");
    // The source and the two flags persist from XdndEnter to the drop; the flags are cleared only
    // by XdndLeave.
    xcb_window_t source = 0;
    bool offersDirectSave = false, offersUris = false;
    while (xcb_generic_event_t* raw = xcb_wait_for_event(g_c)) {
        Reply event(raw, &std::free);
        // The mask strips the bit that marks events sent by another client, so the synthetic XDND
        // messages still match.
        if ((raw->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            continue;
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(raw);
        const std::uint32_t* data = message->data.data32;
        if (message->type == enterType) {
            source = data[0];
            std::vector<xcb_atom_t> types;
            // With bit 0 of data[1] set, the source lists its types in its XdndTypeList property,
            // 4 bytes per atom; otherwise up to three types sit in data[2..4] and zero slots are
            // skipped.
            if (data[1] & 1) {
                const std::vector<char> list = Property(source, typeList);
                types.resize(list.size() / sizeof(xcb_atom_t));
                std::memcpy(types.data(), list.data(), types.size() * sizeof(xcb_atom_t));
            } else {
                for (int i = 2; i < 5; ++i)
                    if (data[i])
                        types.push_back(data[i]);
            }
            std::string names;
            for (const xcb_atom_t type : types) {
                // With "plain" the direct-save type is ignored, so a drag offering both falls back
                // to the file list.
                offersDirectSave = offersDirectSave || (type == directSave && !plain);
                offersUris = offersUris || type == uriList;
                names += (names.empty() ? "" : ",") + Json(AtomName(type));
            }
            Say("{\"enter\":[" + names + "]}");
        } else if (message->type == positionType) {
            // Every XdndPosition is answered: accepted with the copy action when either type is on
            // offer, otherwise refused with no action.
            const bool accept = offersDirectSave || offersUris;
            SendClient(source, statusType, {g_window, accept ? 1u : 0u, 0, 0, accept ? copyAction : 0});
            Say(std::string("{\"status\":") + (accept ? "true" : "false") + "}");
        } else if (message->type == leaveType) {
            Say("{\"leave\":true}");
            offersDirectSave = offersUris = false;
        } else if (message->type == dropType) {
            // The drop's timestamp is passed on to the selection request.
            const xcb_timestamp_t time = data[2];
            std::string line;
            bool done = false;
            if (offersDirectSave) {
                // The proposed name is the raw bytes of the source's XdndDirectSave0 property,
                // used undecoded.
                const std::vector<char> proposed = Property(source, directSave);
                const std::string name(proposed.begin(), proposed.end());
                const std::string uri = "file://" + Encode(folder + "/" + name);
                // The full file address replaces the source's property as 8-bit text/plain, and
                // converting XdndDirectSave0 then asks the source to save there; only the answer
                // "S" counts as done.
                xcb_change_property(g_c, XCB_PROP_MODE_REPLACE, source, directSave, textPlain, 8,
                                    std::uint32_t(uri.size()), uri.data());
                const std::vector<char> answer = Convert(directSave, time);
                const std::string said(answer.begin(), answer.end());
                done = said == "S";
                line = "{\"drop\":\"direct-save\",\"name\":" + Json(name) + ",\"uri\":" + Json(uri) +
                       ",\"answer\":" + Json(said) + "}";
            } else if (offersUris) {
                const std::vector<char> answer = Convert(uriList, time);
                std::string text(answer.begin(), answer.end()), copied;
                std::size_t start = 0;
                while (start < text.size()) {
                    std::size_t end = text.find('\n', start);
                    if (end == std::string::npos)
                        end = text.size();
                    std::string uri = text.substr(start, end - start);
                    start = end + 1;
                    if (!uri.empty() && uri.back() == '\r')
                        uri.pop_back();
                    if (uri.rfind("file://", 0) != 0)
                        continue;
                    const std::filesystem::path from = Decode(uri.substr(7));
                    std::error_code error;
                    std::filesystem::copy(from, std::filesystem::path(folder) / from.filename(),
                                          std::filesystem::copy_options::recursive, error);
                    copied += (copied.empty() ? "" : ",") + Json(from.string());
                    // Every address is listed in copied whether or not its copy worked; the drop
                    // counts as done if any copy succeeded.
                    done = done || !error;
                }
                line = "{\"drop\":\"uri-list\",\"copied\":[" + copied + "]}";
            } else {
                line = "{\"drop\":\"refused\"}";
            }
            // XdndFinished tells the source whether the drop was taken and with which action; the
            // program then reports the drop and stops after this first one.
            SendClient(source, finishedType, {g_window, done ? 1u : 0u, done ? copyAction : 0, 0, 0});
            Say(line);
            break;
        }
    }
    xcb_disconnect(g_c);
    return 0;
}
