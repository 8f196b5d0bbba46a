#pragma once
// Where a text breaks into lines. A greedy break leaves a short word alone on
// the last line ("kaufen?"), so the lines are evened out instead: the text
// keeps the number of lines the greedy break needs at the box's width, but
// breaks at the smallest width that still gives that number, so every line is
// about as long as the others. Line breaks in the text are kept; a word wider
// than the box stays whole on a line of its own (the renderer cuts it).
#include <functional>
#include <string>
#include <string_view>

namespace wompel {

// `text` with a '\n' at each break, for a box `width` wide; `widthOf` measures a line.
std::string balanceLines(const std::string& text, float width, const std::function<float(std::string_view)>& widthOf);

}  // namespace wompel
