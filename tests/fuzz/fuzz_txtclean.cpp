// Fuzzes the line cleaner over a whole input. Checks: every output line
// holds at most 256 bytes before its CR LF; there is one output line per
// line read (up to an LF, or 254 bytes); in every line with no NUL and no
// gap over 250 delimiters, each kept token stands where it stood; and the
// cleaner by masks gives what clean_line gives line by line; with a code
// page, the marked buffers what the single lines give; with UTF-8, the
// marked buffers what the gathered lines give (in every processor form), with no more lines out than lines read in pieces of 254
// bytes (a UTF-8 piece is 254 characters), and at least one a line.
#include "txtclean.h"
#include "buffer_marks.h"
#include "compact_line.h"
#include "forms.h"
#include "fuzz_check.h"
#include "text_model.h"

#include <string>
#include <vector>

namespace {

TextSource source;
TextSink sink;
constexpr std::size_t INPUT_MAX = 1 << 20;
unsigned char area[4 * INPUT_MAX + 64];
unsigned char reference_area[4 * INPUT_MAX + 64];
unsigned char line_buffer[BUFFER_SIZE];

std::string clean_stepwise(const uint8_t *data, std::size_t size)
{
    text_open_mem(&source, data, size);
    text_sink_mem(&sink, reference_area, sizeof reference_area);
    for (std::size_t n; (n = text_gets(&source, line_buffer, LINE_READ_MAX)) > 0;) {
        line_buffer[n] = 0;
        clean_line(line_buffer, &sink);
    }
    FUZZ_CHECK(text_flush(&sink) == 0);
    return std::string(reinterpret_cast<char *>(reference_area), sink.mem_len);
}

bool delimiter(unsigned char c)
{
    return c == ' ' || (c >= 0x80 && c <= 0xFD);
}

// The lines as read: up to and including an LF, or 254 bytes.
std::vector<std::string> pieces(const std::string &cooked)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : cooked) {
        line += c;
        if (c == '\n' || line.size() == static_cast<std::size_t>(LINE_READ_MAX)) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void check_columns(const std::string &in, const std::string &out)
{
    if (in.find('\0') != std::string::npos)
        return;
    struct Token {
        std::size_t start, end;
    };
    std::vector<Token> tokens;
    std::size_t scan = 0;
    for (std::size_t i = 0; i < in.size();) {
        if (delimiter(static_cast<unsigned char>(in[i]))) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < in.size() && !delimiter(static_cast<unsigned char>(in[i])))
            ++i;
        if (start - scan > static_cast<std::size_t>(RESERVOIR_SPACES))
            return;  // such a gap adds nothing: the columns after it move
        tokens.push_back({start, i});
        scan = i + 1;
    }
    for (const Token &t : tokens) {
        std::string token = in.substr(t.start, t.end - t.start);
        if (classify_token(reinterpret_cast<const unsigned char *>(token.c_str())) != TOKEN_KEEP)
            continue;
        if (!token.empty() && token.back() == '\n')
            token.pop_back();  // a kept last token ends the output line
        FUZZ_CHECK(out.compare(t.start, token.size(), token) == 0);
    }
}

std::string cleaned_by(void (*clean)(TextSource *, TextSink *), const uint8_t *data, std::size_t size)
{
    text_open_mem(&source, data, size);
    text_sink_mem(&sink, area, sizeof area);
    clean(&source, &sink);
    FUZZ_CHECK(text_flush(&sink) == 0);
    return std::string(reinterpret_cast<char *>(area), sink.mem_len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size > INPUT_MAX)
        return 0;
    text_open_mem(&source, data, size);
    text_sink_mem(&sink, area, sizeof area);
    clean_stream(&source, &sink);
    FUZZ_CHECK(text_flush(&sink) == 0);
    std::string out(reinterpret_cast<char *>(area), sink.mem_len);
    FUZZ_CHECK(out == clean_stepwise(data, size));

    std::vector<std::string> in_lines = pieces(model_read(data, size));
    std::vector<std::string> out_lines;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t lf = out.find('\n', at);
        FUZZ_CHECK(lf != std::string::npos && lf > at && out[lf - 1] == '\r');
        out_lines.push_back(out.substr(at, lf - 1 - at));
        at = lf + 1;
    }
    FUZZ_CHECK(out_lines.size() == in_lines.size());
    for (std::size_t i = 0; i < in_lines.size(); ++i) {
        FUZZ_CHECK(out_lines[i].size() <= static_cast<std::size_t>(BUFFER_SIZE));
        check_columns(in_lines[i], out_lines[i]);
    }

    // With a code page named, the loop over marked buffers gives what the
    // loop over single lines gives; with UTF-8, each line read gives one
    // line out. Then the default classes again.
    choose_charset(size > 0 && data[0] % 2 ? "cp437" : "cp866");
    FUZZ_CHECK(cleaned_by(clean_stream, data, size) == cleaned_by(clean_stream_by_lines, data, size));
    choose_charset("utf-8");
    const std::string utf8 = cleaned_by(clean_stream_utf8, data, size);
    FUZZ_CHECK(cleaned_by(clean_stream, data, size) == utf8);
    // The same in every other processor form.
    for (int f = 0; f < best_processor_form(); ++f) {
        FUZZ_CHECK(use_forms_up_to(f) == 0);
        FUZZ_CHECK(cleaned_by(clean_stream, data, size) == utf8);
        FUZZ_CHECK(cleaned_by(clean_stream_utf8, data, size) == utf8);
    }
    use_forms_up_to(best_processor_form());
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = utf8.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    // A UTF-8 piece is 254 characters, not bytes: no more lines than the
    // pieces of 254 bytes, and at least one a line.
    std::size_t logical = 0;
    for (const std::string &line : in_lines)
        logical += line.back() == '\n';
    logical += !in_lines.empty() && in_lines.back().back() != '\n';
    FUZZ_CHECK(lines >= logical && lines <= in_lines.size());
    choose_charset(nullptr);
    return 0;
}
