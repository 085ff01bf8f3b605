// Inside the html area: the style every page starts from, as browsers give HTML elements their
// usual look.
#pragma once

namespace tx::html {

inline constexpr const char* kMasterCss = R"css(
html { display: block; background-color: #FFFFFF; }
head, style, script, title, meta, link, base, noscript { display: none; }
body { display: block; margin: 8px; color: #000000; }
p, div, address, blockquote, center, dl, dt, dd, form, header, footer, section, article, nav, main,
aside, figure, figcaption, fieldset, hr, pre, ul, ol, h1, h2, h3, h4, h5, h6 { display: block; }
p, blockquote, dl, ul, ol, pre, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 0.83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: 0.75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
pre, code, tt, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
center { text-align: center; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul { list-style-type: circle; }
li { display: list-item; }
a:link, a { color: #0000EE; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
hr { border: 1px inset #A0A0A0; margin: 0.5em auto; }
table { display: table; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { text-align: center; }
br { display: block; }
)css";

}  // namespace tx::html
