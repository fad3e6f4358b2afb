#pragma once
// The command bridge between the pages and the GTK backend: the script each page gets first, and
// the texts the bridge answers with.
#include <string>
#include <string_view>

namespace halvo::shell {

// The name under which a page posts its messages.
inline constexpr const char* kMessageHandler = "halvo";

std::string not_found_text(std::string_view command);
// The bridge's answer to a failed command: the error text, and its code when it has one (the page
// script then rejects with an Error whose message is the text and whose `code` is the code).
std::string error_reply(const std::string& text, const std::string& code);

// The page side of the bridge, injected before any page script. Answers cross as JSON text so
// that objects keep their key order.
// `fileAddress` gives the loopback address of a local file (empty `files`: the pages fall back to
// the custom scheme, which shows pictures but not videos).
std::string bridge_script(const std::string& label, const std::string& files);

}  // namespace halvo::shell
