// tagprobe: a thin command-line door into mdlID3 for the interop tests, which drive it from
// Python next to other taggers.
//
//   tagprobe read FILE                     ReadID3v1, ReadID3v2 and ReadMpegInfo as JSON
//   tagprobe write-v2 FILE 0|1 clear|keep  WriteID3v2 of the JSON record on stdin
//   tagprobe write-v1 FILE                 WriteID3v1 of the JSON record on stdin
//   tagprobe remove-v2 FILE | remove-v1 FILE
//   tagprobe audio FILE                    the module's own check whether FILE holds MPEG audio:
//                                          {"mpeg": bool, "looks_like": "..."}
//
// Records travel as JSON objects keyed by the record's member names; a member missing from
// the input is empty. Output is ASCII only (\u escapes, surrogate pairs above U+FFFF) so
// that no locale stands between the module's code points and the test's. Every operation
// prints {"ok": bool}, or {"fault": "..."} when the module ended it with an exception.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "json_text.h"
#include "mdlID3/file.h"
#include "mdlID3/mdlID3.h"
#include "mdlID3/mpeg.h"

namespace {

using mdlID3::Text;

// Pairs a JSON member name with a pointer to the record field it stands for. The tables below are
// built from these pairs, and both directions run off the same table: RecordJson walks it to print
// a record and RecordFromStdin walks it to fill one, so a field added to a table is at once
// readable and writable under one spelling.
template <typename Record>
struct Member {
    const char* name;
    Text Record::*text;
};

using V1 = mdlID3::ID3v1Tag;
const Member<V1> kV1Members[] = {
    {"Artist", &V1::Artist}, {"Album", &V1::Album}, {"Title", &V1::Title}, {"Year", &V1::Year},
    {"Genre", &V1::Genre},   {"Comment", &V1::Comment}, {"Track", &V1::Track},
};

using V2 = mdlID3::ID3v2Tag;
const Member<V2> kV2Members[] = {
    {"Artist", &V2::Artist},
    {"Album", &V2::Album},
    {"Title", &V2::Title},
    {"Year", &V2::Year},
    {"Genre", &V2::Genre},
    {"Comment", &V2::Comment},
    {"Track", &V2::Track},
    {"BPM", &V2::BPM},
    {"EncodingTime", &V2::EncodingTime},
    {"Encoder", &V2::Encoder},
    {"Link", &V2::Link},
    {"Copyright", &V2::Copyright},
    {"Composer", &V2::Composer},
    {"PlaylistDelay", &V2::PlaylistDelay},
    {"OrigReleaseTime", &V2::OrigReleaseTime},
    {"ReleaseTime", &V2::ReleaseTime},
    {"TaggingTime", &V2::TaggingTime},
    {"Lyricist", &V2::Lyricist},
    {"FileType", &V2::FileType},
    {"InvolvedPeople", &V2::InvolvedPeople},
    {"ContentGroup", &V2::ContentGroup},
    {"Subtitle", &V2::Subtitle},
    {"InitialKey", &V2::InitialKey},
    {"Language", &V2::Language},
    {"Length", &V2::Length},
    {"MusicianCredits", &V2::MusicianCredits},
    {"MediaType", &V2::MediaType},
    {"Mood", &V2::Mood},
    {"OrigAlbum", &V2::OrigAlbum},
    {"OrigFilename", &V2::OrigFilename},
    {"OrigLyricist", &V2::OrigLyricist},
    {"OrigArtist", &V2::OrigArtist},
    {"FileOwner", &V2::FileOwner},
    {"Band", &V2::Band},
    {"Conductor", &V2::Conductor},
    {"RemixedBy", &V2::RemixedBy},
    {"PartOfSet", &V2::PartOfSet},
    {"ProducedNotice", &V2::ProducedNotice},
    {"Publisher", &V2::Publisher},
    {"RadioStation", &V2::RadioStation},
    {"RadioStationOwner", &V2::RadioStationOwner},
    {"AlbumSortOrder", &V2::AlbumSortOrder},
    {"PerformerSortOrder", &V2::PerformerSortOrder},
    {"TitleSortOrder", &V2::TitleSortOrder},
    {"ISRC", &V2::ISRC},
    {"EncodingSettings", &V2::EncodingSettings},
    {"SetSubtitle", &V2::SetSubtitle},
    {"UserText", &V2::UserText},
    {"CommercialURL", &V2::CommercialURL},
    {"CopyrightURL", &V2::CopyrightURL},
    {"AudioFileURL", &V2::AudioFileURL},
    {"ArtistURL", &V2::ArtistURL},
    {"AudioSourceURL", &V2::AudioSourceURL},
    {"RadioStationURL", &V2::RadioStationURL},
    {"PaymentURL", &V2::PaymentURL},
    {"PublisherURL", &V2::PublisherURL},
    {"Lyrics", &V2::Lyrics},
};
// Fails the build when a row is dropped or added by accident. It counts the table's rows, not the
// fields of the record, so a field added to the record alone does not trip it.
static_assert(std::size(kV2Members) == 57);

// ---- JSON out ------------------------------------------------------------------------------

using probejson::Quote;

// Plain char text does not convert to the wide string that probejson::Quote takes, so member names
// and exception messages are widened here, one char to one wide character, and passed on to it.
std::string Quote(const char* ascii) { return Quote(Text(ascii, ascii + std::char_traits<char>::length(ascii))); }

// N is deduced from the table passed in, so the loop cannot run past it. Empty fields are printed
// too, as "", and the members come out in table order.
template <typename Record, size_t N>
std::string RecordJson(const Record& record, const Member<Record> (&members)[N]) {
    std::string out = "{";
    for (size_t i = 0; i < N; ++i) {
        if (i) out += ", ";
        out += Quote(members[i].name) + ": " + Quote(record.*members[i].text);
    }
    return out + "}";
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// Bool and std::to_string give bare JSON literals, while the two text fields go through Quote. A
// field added here needs the one that suits its type, or the output stops being JSON.
std::string MpegJson(const mdlID3::MpegInfo& info) {
    return "{\"Version\": " + Quote(info.Version) + ", \"UsesCRC\": " + Bool(info.UsesCRC) +
           ", \"Bitrate\": " + std::to_string(info.Bitrate) + ", \"Frequency\": " + std::to_string(info.Frequency) +
           ", \"IsVBR\": " + Bool(info.IsVBR) + ", \"ChannelMode\": " + Quote(info.ChannelMode) +
           ", \"Copyrighted\": " + Bool(info.Copyrighted) + ", \"Original\": " + Bool(info.Original) +
           ", \"Emphasis\": " + Bool(info.Emphasis) + ", \"Duration\": " + std::to_string(info.Duration) +
           ", \"V1Version\": " + std::to_string(info.V1Version) + ", \"V2Version\": " + std::to_string(info.V2Version) +
           ", \"FileSize\": " + std::to_string(info.FileSize) + "}";
}

// Runs one module call; its truth value, or the fault that ended it, as JSON members.
template <typename Call>
std::string Outcome(Call call) {
    try {
        return "\"ok\": " + Bool(call());
    } catch (const std::exception& e) {
        return "\"fault\": " + Quote(e.what());
    }
}

// ExamineAudioFrom, which the public read calls on the file it has open.
std::string AudioJson(const std::filesystem::path& path) {
    try {
        const std::optional<mdlID3::File> file = mdlID3::File::OpenRead(path);
        if (!file) return "{\"fault\": \"cannot open the file\"}";
        const mdlID3::AudioVerdict verdict = mdlID3::ExamineAudioFrom(*file);
        // looksLike goes in as c_str() to reach the const char* overload of Quote.
        return "{\"mpeg\": " + Bool(verdict.mpeg) + ", \"looks_like\": " + Quote(verdict.looksLike.c_str()) + "}";
    } catch (const std::exception& e) {
        return "{\"fault\": " + Quote(e.what()) + "}";
    }
}

// ---- JSON in: one object of strings --------------------------------------------------------

class Parser {
public:
    explicit Parser(std::string in) : in_(std::move(in)) {}

    // Parses one flat object whose values are all strings; a number, a nested object or an array
    // fails at the Expect in String. A name given twice keeps its last value.
    std::map<std::string, Text> Object() {
        std::map<std::string, Text> members;
        Expect('{');
        // "{}" is accepted and gives no members, hence a record of empty fields. Without this case
        // the loop would insist on a first key.
        if (Peek() == '}') return ++pos_, members;
        for (;;) {
            Text key = String();
            Expect(':');
            members[std::string(key.begin(), key.end())] = String();
            // After a comma the loop goes back to reading a key, so a trailing comma as in {"a":
            // "b",} is refused: String finds the brace where it expects a quote.
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            Expect('}');
            return members;
        }
    }

private:
    // Skips white space and returns the next character without consuming it. It throws at the end
    // of the input, so callers may advance pos_ by one afterwards and it never passes in_.size().
    // The cast is needed because isspace is undefined for negative char values.
    char Peek() {
        while (pos_ < in_.size() && std::isspace(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        if (pos_ >= in_.size()) throw std::runtime_error("JSON input ends early");
        return in_[pos_];
    }
    void Expect(char c) {
        if (Peek() != c) throw std::runtime_error(std::string("JSON input: expected ") + c);
        ++pos_;
    }
    uint32_t Hex4() {
        // pos_ is at most in_.size(), so the unsigned subtraction cannot wrap.
        if (in_.size() - pos_ < 4) throw std::runtime_error("JSON input: short \\u escape");
        uint32_t v = std::stoul(in_.substr(pos_, 4), nullptr, 16);
        pos_ += 4;
        return v;
    }
    // Accepts \u escapes (with surrogate pairs) and plain ASCII, which is what Python's
    // json.dumps writes by default.
    Text String() {
        // Blanks are skipped before the opening quote only. From here on characters are read
        // directly, not through Peek, because spaces inside the string belong to the value.
        Expect('"');
        Text out;
        while (pos_ < in_.size()) {
            char c = in_[pos_++];
            if (c == '"') return out;
            // A byte of a multi-byte character widened by itself would be a wrong character, so
            // such input is refused instead of being altered silently.
            if (static_cast<unsigned char>(c) >= 0x80) throw std::runtime_error("JSON input: non-ASCII byte");
            if (c != '\\') {
                out += static_cast<wchar_t>(c);
                continue;
            }
            // A backslash as the last character leaves the while loop and ends at the throw below.
            // The breaks inside the switch leave only the switch.
            if (pos_ >= in_.size()) break;
            char e = in_[pos_++];
            switch (e) {
                case 'n': out += L'\n'; break;
                case 'r': out += L'\r'; break;
                case 't': out += L'\t'; break;
                case 'b': out += L'\b'; break;
                case 'f': out += L'\f'; break;
                case 'u': {
                    uint32_t u = Hex4();
                    if (u >= 0xD800 && u < 0xDC00 && in_.compare(pos_, 2, "\\u") == 0) {
                        pos_ += 2;
                        uint32_t low = Hex4();
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    }
                    out += static_cast<wchar_t>(u);
                    break;
                }
                // Covers the escapes that stand for themselves: the quote, the backslash and the
                // slash.
                default: out += static_cast<wchar_t>(e);
            }
        }
        throw std::runtime_error("JSON input: unterminated string");
    }

    std::string in_;
    size_t pos_ = 0;
};

// Reads stdin to its end, then moves values into the record by name. Fields the input does not
// name are left as the record's constructor made them.
template <typename Record, size_t N>
Record RecordFromStdin(const Member<Record> (&members)[N]) {
    std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto values = Parser(in).Object();
    Record record;
    for (const auto& m : members) {
        auto it = values.find(m.name);
        // The value is copied before erase, which invalidates the iterator. Erasing what was used
        // leaves only names the table does not know.
        if (it != values.end()) record.*m.text = it->second, values.erase(it);
    }
    // A misspelt name would otherwise be a silently empty field. The exception reaches main before
    // any write is called, so the file is untouched and the exit status is 2.
    if (!values.empty()) throw std::runtime_error("unknown record member " + values.begin()->first);
    return record;
}

int Usage() {
    std::cerr << "usage: tagprobe read FILE | write-v2 FILE 0|1 clear|keep | write-v1 FILE |"
                 " remove-v2 FILE | remove-v1 FILE | audio FILE\n";
    return 2;
}

}  // namespace

// The exit status tells only whether the probe could do its job: 2 for bad usage or bad stdin, 0
// once the module was called, even if that call failed. A caller has to look at "ok" or "fault" in
// the output.
int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const std::filesystem::path path = argv[2];
    std::string result;
    try {
        if (command == "read" && argc == 3) {
            mdlID3::ID3v1Tag v1;
            mdlID3::ID3v2Tag v2;
            mdlID3::MpegInfo mpeg;
            // Each read has its own Outcome, so a fault in one does not hide the other two. They
            // run as separate statements because the operands of + have no fixed order of
            // evaluation: inside the expression below, a record could be formatted before it was
            // filled.
            std::string v1Outcome = Outcome([&] { return mdlID3::ReadID3v1(path, v1); });
            std::string v2Outcome = Outcome([&] { return mdlID3::ReadID3v2(path, v2); });
            std::string mpegOutcome = Outcome([&] { return mdlID3::ReadMpegInfo(path, mpeg); });
            result = "{\"v1\": {" + v1Outcome + ", \"tag\": " + RecordJson(v1, kV1Members) + "},\n \"v2\": {" +
                     v2Outcome + ", \"tag\": " + RecordJson(v2, kV2Members) + "},\n \"mpeg\": {" + mpegOutcome +
                     ", \"info\": " + MpegJson(mpeg) + "}}";
        } else if (command == "write-v2" && argc == 5) {
            const std::string version = argv[3], mode = argv[4];
            // Checked before stdin is read, so a wrong argument gives the usage text without
            // waiting for input.
            if ((version != "0" && version != "1") || (mode != "clear" && mode != "keep")) return Usage();
            V2 record = RecordFromStdin(kV2Members);
            result = "{" + Outcome([&] {
                         return mdlID3::WriteID3v2(path, record, version == "1" ? 1 : 0, mode == "clear", true);
                     }) + "}";
        } else if (command == "write-v1" && argc == 3) {
            V1 record = RecordFromStdin(kV1Members);
            result = "{" + Outcome([&] { return mdlID3::WriteID3v1(path, record, true); }) + "}";
        } else if (command == "remove-v2" && argc == 3) {
            result = "{" + Outcome([&] { return mdlID3::RemoveID3v2(path, true); }) + "}";
        } else if (command == "remove-v1" && argc == 3) {
            result = "{" + Outcome([&] { return mdlID3::RemoveID3v1(path, true); }) + "}";
        } else if (command == "audio" && argc == 3) {
            result = AudioJson(path);
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "tagprobe: " << e.what() << "\n";
        return 2;
    }
    // Printed only here, after everything succeeded, so a run that exits with 2 leaves stdout
    // empty.
    std::cout << result << "\n";
    return 0;
}
