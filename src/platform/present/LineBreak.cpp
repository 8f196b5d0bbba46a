/*
 * Breaks each paragraph of a text on its own and puts the results back together with the original
 * newlines. Words are string_views into the caller's text, so nothing is copied until the lines
 * are joined. The greedy pass serves twice: first to count the lines needed, then as the test in a
 * search for a narrower width.
 */
#include "platform/present/LineBreak.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wompel {

namespace {

// Empty pieces are kept, so blank lines and double spaces survive rejoining.
std::vector<std::string_view> splitAt(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Greedy lines of `words` at `width`, as the index of each line's first word.
std::vector<size_t> greedy(const std::vector<std::string_view>& words, float width,
                           const std::function<float(std::string_view)>& widthOf) {
  std::vector<size_t> starts{0};
  for (size_t i = 1; i < words.size(); ++i) {
    const char* from = words[starts.back()].data();
    // Spans from the line's first word to the end of this one, spaces included; this works only
    // because all words view one buffer.
    const std::string_view line(from, static_cast<size_t>(words[i].data() + words[i].size() - from));
    if (widthOf(line) > width) starts.push_back(i);
  }
  return starts;
}

std::string joinLines(const std::vector<std::string_view>& words, const std::vector<size_t>& starts) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += std::find(starts.begin(), starts.end(), i) != starts.end() ? '\n' : ' ';
    out += words[i];
  }
  return out;
}

std::string balanceParagraph(std::string_view paragraph, float width, const std::function<float(std::string_view)>& widthOf) {
  const std::vector<std::string_view> words = splitAt(paragraph, ' ');
  if (words.size() < 2 || widthOf(paragraph) <= width) return std::string(paragraph);
  float widest = 0;
  for (std::string_view w : words) widest = std::max(widest, widthOf(w));
  if (widest > width) return std::string(paragraph);  // the renderer cuts what cannot fit
  const size_t lines = greedy(words, width, widthOf).size();
  // The smallest whole width that keeps the number of lines.
  float lo = widest, hi = width;
  // hi always keeps the line count. With one unit per character, "aa bb cc dd" at width 8 needs
  // two lines; hi drops to 5, giving "aa bb" and "cc dd".
  while (hi - lo > 1) {
    const float mid = std::floor((lo + hi) / 2);
    if (greedy(words, mid, widthOf).size() <= lines) hi = mid;
    else lo = mid;
  }
  // The loop never measures its starting lo, the widest word, so it is tried here.
  if (greedy(words, lo, widthOf).size() <= lines) hi = lo;
  return joinLines(words, greedy(words, hi, widthOf));
}

}  // namespace

std::string balanceLines(const std::string& text, float width, const std::function<float(std::string_view)>& widthOf) {
  if (width <= 0 || text.empty()) return text;
  std::string out;
  bool first = true;
  for (std::string_view paragraph : splitAt(text, '\n')) {
    if (!first) out += '\n';
    first = false;
    out += balanceParagraph(paragraph, width, widthOf);
  }
  return out;
}

}  // namespace wompel
