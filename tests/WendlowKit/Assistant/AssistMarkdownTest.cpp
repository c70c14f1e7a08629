/*
 * Table-driven tests for AssistMarkdown::html, which turns a small inline Markdown subset into
 * HTML. Emphasis, strike, code spans and links become tags, line breaks become <br>, and every
 * other special character is HTML-escaped. The first test compares the whole output for one input
 * per row. The second feeds very large or deeply nested inputs and only asks for a non-empty
 * result with no script tag in it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "WendlowKit/Assistant/AssistMarkdown.h"

namespace wendlow {
namespace {

TEST(AssistMarkdown, ConversionTable) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // The table pins down these rules. Underscores inside a word stay literal (snake_case). Code
  // spans escape HTML but leave Markdown markers alone. Unclosed markers stay as typed. A link
  // target holding a quote or a space does not become a link. Links inside a label are not parsed.
  // A '!' before a link stays as text, so no image is made.
  const Case cases[] = {
      {"plain", "Hello", "Hello"},
      {"bold", "a **b** c", "a <b>b</b> c"},
      {"bold underscores", "__b__", "<b>b</b>"},
      {"italic", "*i* and _j_", "<i>i</i> and <i>j</i>"},
      {"snake_case stays", "use my_trip_id here", "use my_trip_id here"},
      {"code keeps markers", "`**x** <y>`", "<code>**x** &lt;y&gt;</code>"},
      {"strike", "~~gone~~", "<s>gone</s>"},
      {"nested", "**bold _and italic_**", "<b>bold <i>and italic</i></b>"},
      {"link", "[Lisbon](wl://trip/abc)", "<a href=\"wl://trip/abc\">Lisbon</a>"},
      {"link label with markup", "[**L**](https://x)", "<a href=\"https://x\"><b>L</b></a>"},
      {"line breaks kept", "one\n\ntwo", "one<br><br>two"},
      {"heading and list stay as written", "# Title\n- item", "# Title<br>- item"},
      {"unclosed stays literal", "**open and *half", "**open and *half"},
      {"escaped marker", "\\*not\\*", "*not*"},
      // Hostile input: nothing of it becomes markup of its own.
      {"raw html escaped", "<img src=x onerror=alert(1)><script>x</script>",
       "&lt;img src=x onerror=alert(1)&gt;&lt;script&gt;x&lt;/script&gt;"},
      {"quote in target is not a link", "[a](https://x/\"onmouseover=1)", "[a](https://x/&quot;onmouseover=1)"},
      {"javascript link kept as a link for the handler to refuse", "[a](javascript:alert(1))",
       "<a href=\"javascript:alert(1)\">a</a>"},
      {"target with a space is not a link", "[a](https://x y)", "[a](https://x y)"},
      {"html in a label", "[<b>x</b>](https://x)", "<a href=\"https://x\">&lt;b&gt;x&lt;/b&gt;</a>"},
      {"nested brackets", "[[a]](https://x)", "<a href=\"https://x\">[a]</a>"},
      {"no links inside a label", "[[in](https://a)](https://b)", "<a href=\"https://b\">[in](https://a)</a>"},
      {"image syntax is not an image", "![p](https://x/p.png)", "!<a href=\"https://x/p.png\">p</a>"},
      {"entities escaped", "a & b 'c'", "a &amp; b &#39;c&#39;"},
  };
  for (const auto& c : cases) {
    // The case name labels any failure, so a broken row can be found by name rather than by index.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssistMarkdown::html(c.in), c.out);
  }
}

// The inputs run to hundreds of thousands of characters. The checks only ask for a finite,
// non-empty result without '<script'. The exact output is pinned only for the short '<' case at
// the end.
TEST(AssistMarkdown, HostileSizesStayBoundedAndEscaped) {
  // Deep nesting, long runs of unclosed markers and brackets: the result is finite and holds no
  // tag that the input could have smuggled in.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "[**_~~";
  std::string stars(200000, '*');
  std::string brackets(100000, '[');
  std::string underscores;
  for (int i = 0; i < 50000; ++i) underscores += "_a ";
  for (const std::string& in : {deep, stars, brackets, underscores, std::string(300000, '<')}) {
    std::string out = AssistMarkdown::html(in);
    EXPECT_EQ(out.find("<script"), std::string::npos);
    EXPECT_FALSE(out.empty());
  }
  // This is the small form of the 300000-'<' input above: each '<' becomes &lt; on its own.
  EXPECT_EQ(AssistMarkdown::html(std::string(3, '<')), "&lt;&lt;&lt;");
}

}  // namespace
}  // namespace wendlow
