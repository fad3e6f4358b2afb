#pragma once

namespace halvo::testkit {

// A port on 127.0.0.1 where nothing listens (bound, read, released).
int closed_port();

}  // namespace halvo::testkit
