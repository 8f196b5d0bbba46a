#pragma once
// gzip for replies: made once for a reply many clients fetch, sent to a
// client that accepts it.

#include <string>
#include <string_view>

#include "server/HttpServer.h"

namespace wompel::server {

// The gzip form of `data` (RFC 1952); empty when zlib fails.
std::string gzipped(std::string_view data);
// An Accept-Encoding value names `coding` (letters without case; "gzip" also
// as "x-gzip") and does not refuse it with q=0.
bool acceptsCoding(std::string_view acceptEncoding, std::string_view coding);
// The client's Accept-Encoding takes gzip.
bool acceptsGzip(const HttpRequest& req);

}  // namespace wompel::server
