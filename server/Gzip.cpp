/*
 * Compresses a reply body to gzip in one zlib call and reads a client's Accept-Encoding value to
 * tell whether a coding may be used. A failed compression shows as an empty string, and the header
 * check works on a lower-cased copy of the value.
 */
#include "server/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace wompel::server {

std::string gzipped(std::string_view data) {
  z_stream z{};
  // 15 window bits plus 16: a gzip header and trailer instead of zlib's.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound is asked after the init, since it depends on the stream's settings; with a buffer of
  // that size one deflate call with Z_FINISH can end the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

bool acceptsCoding(std::string_view acceptEncoding, std::string_view coding) {
  std::string value(acceptEncoding);
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view rest = value;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const auto semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name != coding && !(coding == "gzip" && name == "x-gzip")) continue;
    if (semi == std::string_view::npos) return true;
    // "gzip;q=0" (also "q=0.0", "q=0.000") refuses it.
    std::string_view params = item.substr(semi + 1);
    const auto q = params.find("q=");
    if (q == std::string_view::npos) return true;
    std::string_view weight = params.substr(q + 2);
    // A digit other than 0 before the weight ends means yes: "0.5" finds the 5 at index 2 and no
    // end, so true; "0.0" finds neither, and npos < npos is false.
    return weight.find_first_not_of("0.", 0) < weight.find_first_of(" ;");
  }
  return false;
}

bool acceptsGzip(const HttpRequest& req) { return acceptsCoding(req.get_header_value("Accept-Encoding"), "gzip"); }

}  // namespace wompel::server
