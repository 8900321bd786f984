/*
 * Searches the X server's window tree, from the first screen's root downwards, for a viewable
 * window with a given title. DisplayShowsWindowNamed keeps a list of windows still to visit, while
 * Atom, Text, Children and Viewable each send one request and wait for its reply. A window that
 * vanishes in between produces an error, which is freed on the spot and read as no text, no
 * children or not viewable, so the walk simply goes on.
 */
#include "tests/desktop/DisplayShows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
struct SFreed
{
    // XCB allocates replies with malloc, so they need free and not delete.
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, SFreed>;

struct SDisconnect
{
    // xcb_connect returns an object even when it fails, and that one has to be disconnected too.
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for an existing atom only: a name nobody has registered gives none, and Text then
    // finds nothing.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window's text property; none for a window without it and one that is gone (its error
// is the reply's, not the connection's).
std::optional<std::string> Text(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    // The length counts 4-byte units, so at most 4096 bytes of a title are read.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), &error));
    std::free(error);
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    // The value carries no terminating zero, so its length comes from the reply.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_window_t> Children(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error));
    std::free(error);
    if (!reply)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    // Copied, as the array lies inside the reply, which is freed on return.
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()));
}

bool Viewable(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &error));
    std::free(error);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}
} // namespace

bool DisplayShowsWindowNamed(const std::string& title)
{
    const std::unique_ptr<xcb_connection_t, SDisconnect> connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()))
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    if (!screen)
        return false;
    const xcb_atom_t netName = Atom(connection.get(), "_NET_WM_NAME");
    // A window manager's frame holds the client window: the whole tree is walked, and a window
    // is viewable only where its ancestors are mapped too.
    std::vector<xcb_window_t> pending = Children(connection.get(), screen->root);
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        if (!Viewable(connection.get(), window))
            continue;
        std::optional<std::string> name = Text(connection.get(), window, netName);
        if (!name)
            name = Text(connection.get(), window, XCB_ATOM_WM_NAME);
        // An empty optional equals no string, so an untitled window does not match even an empty
        // title.
        if (name == title)
            return true;
        const std::vector<xcb_window_t> children = Children(connection.get(), window);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    return false;
}
