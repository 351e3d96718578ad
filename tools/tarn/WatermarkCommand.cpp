// tarn watermark: integrity codes of recorded files: compute, sign (append), verify.
#include "Command.h"
#include "Frames.h"

#include <tarn/Crypto.h>
#include <tarn/File.h>
#include <tarn/Text.h>
#include <tarn/Watermarker.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace tarn_tool {

namespace {

namespace fs = std::filesystem;

// Computes SHA-256 codes of whole files, appends them, and checks files that end with such a code.
// Each file is opened once as an InputFile, whose stamp from opening is compared again after
// reading, and PrefixDigest streams the wanted number of bytes through the digest. The three
// actions collect a Row for each file, go on after a failure and print all rows at the end, so one
// bad file affects the exit status but not the others' results. Progress goes to standard error,
// apart from the results.
bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) != 0;
#endif
}

// Two lowercase digits for each byte, high half first: 0xA7 gives a7.
std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

// A code array handed out by the watermarker.
struct Code {
    // Released with delete[], so it must come from new[] and have one owner: a copy of this struct
    // would free the same array again.
    unsigned char* bytes = nullptr;
    ~Code() { delete[] bytes; }
};

// A file opened once for one operation: everything is read through this one open file, and the
// stamp taken at opening tells whether the file changed meanwhile.
class InputFile {
public:
    // Empty, or why the file cannot be used.
    std::string Open(const std::string& path, bool write) {
        // Write access is asked for by Sign alone. The stamp is taken straight after opening,
        // before any data is read, so that later changes show up against it.
        Tarn::FileError error = Tarn::FileError::None;
        const unsigned int access = Tarn::FileIo::AccessRead | (write ? Tarn::FileIo::AccessWrite : 0u);
        if (!file_.OpenRegular(Tarn::Utf8ToWide(path), access, &error)) return Describe(error);
        if (!file_.GetStamp(stamp_)) return "cannot read its size";
        return {};
    }
    // The size at opening, not the current one. All reads are measured by it, so bytes appended
    // meanwhile are not mixed in.
    unsigned long long Size() const { return stamp_.Size; }
    // A stamp that cannot be read counts as a change, so doubt does not pass for an unchanged
    // file.
    bool Unchanged() {
        Tarn::FileStamp now;
        return file_.GetStamp(now) && now == stamp_;
    }
    Tarn::FileIo& File() { return file_; }

private:
    Tarn::FileIo file_;
    Tarn::FileStamp stamp_;
};

constexpr const char* kChanged = "the file changed while it was read";

// Reads size bytes at the file's position; true when all came.
bool ReadExactly(Tarn::FileIo& f, unsigned char* p, size_t size) {
    // One Read may deliver fewer bytes than asked for, hence the loop. A return of 0 ends it, be
    // it the end of the file or an error; the caller sees just that bytes are missing.
    size_t got = 0;
    while (got < size) {
        const unsigned int r = f.Read(p + got, static_cast<unsigned int>(size - got));
        if (r == 0) break;
        got += r;
    }
    return got == size;
}

class Progress {
public:
    // Shown on a terminal when there is more than one file or more than 64 MiB (64 << 20 bytes) in
    // total; small jobs and redirected output stay quiet.
    Progress(size_t total, unsigned long long bytes) : enabled_(StderrIsTerminal() && (total > 1 || bytes > (64u << 20))), total_(total) {}
    void Show(size_t index, const std::string& path) {
        // The carriage return and the erase sequence redraw one line in place, so no newline is
        // written.
        if (enabled_) std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", index + 1, total_, path.c_str());
    }
    // Wipes the line, so the object has to go before results are printed if they are not to share
    // a line with it.
    ~Progress() {
        if (enabled_) std::fprintf(stderr, "\r\033[K");
    }

private:
    bool enabled_;
    size_t total_;
};

// Files whose size cannot be read add nothing. That is enough here, as the sum merely decides
// whether progress is shown; the real error is reported when the file is opened.
unsigned long long TotalBytes(const std::vector<std::string>& files) {
    unsigned long long total = 0;
    for (const std::string& f : files) {
        std::error_code ec;
        const auto n = fs::file_size(PathOf(f), ec);
        if (!ec) total += n;
    }
    return total;
}

// The detail is the hexadecimal code on success of code and sign, the reason on a failure, and
// empty for an intact file.
struct Row {
    std::string file, status, detail;
};

// The detail name becomes the JSON key, which is present even when the detail is empty; the text
// form then drops the brackets.
void Print(const std::vector<Row>& rows, bool json, const char* detailName) {
    if (json) {
        std::cout << "[";
        for (size_t i = 0; i < rows.size(); ++i)
            std::cout << (i ? "," : "") << "{\"file\":" << JsonString(rows[i].file) << ",\"status\":"
                      << JsonString(rows[i].status) << ",\"" << detailName << "\":" << JsonString(rows[i].detail) << "}";
        std::cout << "]\n";
        return;
    }
    for (const Row& r : rows)
        std::cout << Shown(r.file) << ": " << r.status << (r.detail.empty() ? "" : " (" + Shown(r.detail) + ")") << "\n";
}

// The digest the watermarker uses, for streaming the data before a stored code.
class PrefixDigest {
public:
    PrefixDigest() : crypto_(Tarn::CreateCrypto(Tarn::Crypto::Type{Tarn::Crypto::Sha256})) {
        if (crypto_ == nullptr) throw UsageError{"watermark: no SHA-256 digest available"};
    }
    ~PrefixDigest() { Tarn::DestroyCrypto(crypto_); }
    // The object owns the digest and destroys it, so a copy would destroy it twice.
    PrefixDigest(const PrefixDigest&) = delete;
    PrefixDigest& operator=(const PrefixDigest&) = delete;

    size_t BlockSize() const { return crypto_->GetBlockSize(); }

    // The code of the first n (> 0) bytes of the open file, read in large whole-block chunks; empty
    // when a read fails.
    std::vector<unsigned char> Of(Tarn::FileIo& f, unsigned long long n) {
        // Seeks to the start itself, so it works wherever an earlier read left the file position.
        if (n == 0 || !f.SeekFromStart(0)) return {};
        const size_t block = BlockSize() ? BlockSize() : 1;
        // Rounded down to whole blocks: a block of 64 gives 1048576 bytes, one of 48 would give
        // 1048560. The buffer is kept for the next file.
        if (chunk_.empty()) chunk_.resize((1u << 20) / block * block);
        // Carries the running digest from one chunk to the next. It starts at 0 for each file and
        // is released below on failure as well.
        unsigned long long state = 0;
        Code code;
        size_t codeSize = 0;
        bool ok = true;
        for (unsigned long long done = 0; ok && done < n;) {
            // The last chunk may be shorter: 2621440 bytes with 1 MiB chunks are read as 1048576,
            // 1048576 and 524288.
            const auto want = static_cast<size_t>(std::min<unsigned long long>(chunk_.size(), n - done));
            // The code from the previous chunk is freed before the next call sets the pointer, and
            // cleared so that a failed read does not leave it to be freed a second time.
            delete[] code.bytes;
            code.bytes = nullptr;
            ok = ReadExactly(f, chunk_.data(), want) && crypto_->Digest(chunk_.data(), want, &state, code.bytes, codeSize);
            done += want;
        }
        crypto_->ReleaseState(state);
        if (!ok || code.bytes == nullptr) return {};
        return std::vector<unsigned char>(code.bytes, code.bytes + codeSize);
    }

private:
    Tarn::Crypto* crypto_;
    std::vector<unsigned char> chunk_;
};

// A file that cannot be computed gets a row with the reason and sets the exit status, and the loop
// carries on with the next one.
int Code_(Tarn::Watermarker& wm, const std::vector<std::string>& files, bool json) {
    std::vector<Row> rows;
    int exit = kExitOk;
    Progress progress(files.size(), TotalBytes(files));
    PrefixDigest digest;
    for (size_t i = 0; i < files.size(); ++i) {
        progress.Show(i, files[i]);
        InputFile in;
        std::string why = in.Open(files[i], false);
        std::vector<unsigned char> code;
        if (why.empty() && in.Size() == 0) why = "empty file";
        if (why.empty()) {
            code = digest.Of(in.File(), in.Size());
            // Asked before the code is looked at: a file cut short meanwhile also makes a read
            // fail, and the change is the more useful reason. A failed read shows as an empty
            // code, whose size does not match.
            if (!in.Unchanged())
                why = kChanged;
            else if (code.size() != wm.GetCodeSize())
                why = "read failed";
        }
        if (why.empty()) {
            rows.push_back({files[i], "code", Hex(code.data(), code.size())});
        } else {
            rows.push_back({files[i], "cannot compute", why});
            exit = kExitUsage;
        }
    }
    Print(rows, json, "code");
    return exit;
}

// Intact, damaged or cannot check; the last two with the reason. "intact" is said only when both the
// stored code and the code of the data before it were read from the same, unchanged file and are
// equal.
Row Check(Tarn::Watermarker& wm, PrefixDigest& digest, InputFile& in, const std::string& path) {
    const size_t codeSize = wm.GetCodeSize();
    // Equal sizes are refused too: with a 32-byte code, a 32-byte file would hold no data, and 33
    // bytes are the least that can be checked.
    if (in.Size() <= codeSize)
        return {path, "cannot check", "too short: needs data and a " + std::to_string(codeSize) + "-byte code after it"};
    std::vector<unsigned char> stored(codeSize);
    // The offset counts back from the end, which leaves exactly the stored code to read.
    if (!in.File().SeekFromEnd(static_cast<long long>(codeSize)) || !ReadExactly(in.File(), stored.data(), codeSize))
        return {path, "cannot check", "cannot read the stored code"};
    // A file of 132 bytes with a 32-byte code is digested over its first 100 bytes.
    const std::vector<unsigned char> expected = digest.Of(in.File(), in.Size() - codeSize);
    if (!in.Unchanged()) return {path, "cannot check", kChanged};
    if (expected.size() != codeSize) return {path, "cannot check", "read failed"};
    if (expected != stored) return {path, "damaged", "the stored code does not match the data"};
    return {path, "intact", ""};
}

int Verify(Tarn::Watermarker& wm, const std::vector<std::string>& files, bool json) {
    std::vector<Row> rows;
    bool damaged = false, unchecked = false;
    {
        // The inner block ends the progress display before the rows are printed.
        Progress progress(files.size(), TotalBytes(files));
        PrefixDigest digest;
        for (size_t i = 0; i < files.size(); ++i) {
            progress.Show(i, files[i]);
            InputFile in;
            const std::string why = in.Open(files[i], false);
            rows.push_back(why.empty() ? Check(wm, digest, in, files[i]) : Row{files[i], "cannot check", why});
            // These texts must match the ones Check returns, since the exit status depends on
            // them.
            damaged |= rows.back().status == "damaged";
            unchecked |= rows.back().status == "cannot check";
        }
    }
    Print(rows, json, "reason");
    // Damage outranks a file that could not be checked: with one of each the result is
    // kExitNegative.
    return damaged ? kExitNegative : (unchecked ? kExitUsage : kExitOk);
}

// Appends the code of the whole file, read through the one open file; a file that changed while it
// was read is left as it is.
int Sign(Tarn::Watermarker& wm, const std::vector<std::string>& files, bool force, bool json) {
    std::vector<Row> rows;
    int exit = kExitOk;
    PrefixDigest digest;
    for (const std::string& path : files) {
        InputFile in;
        std::string why = in.Open(path, true);
        std::vector<unsigned char> code;
        if (why.empty() && in.Size() == 0) why = "empty file";
        // Just an intact file is held back; one with a damaged code or none is signed. With
        // --force the old code becomes part of the data: 100 bytes grow to 132 and then 164, and
        // the new code covers the first 132.
        if (why.empty() && !force && in.Size() > wm.GetCodeSize() && Check(wm, digest, in, path).status == "intact")
            why = "already ends with its own valid code (use --force to sign again)";
        if (why.empty()) {
            code = digest.Of(in.File(), in.Size());
            // Nothing has been written yet, so a file that changed or could not be read is left
            // alone.
            if (!in.Unchanged())
                why = kChanged;
            else if (code.size() != wm.GetCodeSize())
                why = "read failed";
        }
        if (why.empty()) {
            // At the end, never over bytes another writer may have added since the check.
            Tarn::FileIo& f = in.File();
            Tarn::FileStamp after;
            // A short write counts as a failure, because a partial code could not be verified
            // later.
            if (!f.SeekFromEnd(0) || f.Write(code.data(), static_cast<unsigned int>(code.size())) != code.size()) {
                f.Truncate(in.Size());  // never leave half a code behind
                why = "write failed";
            } else if (!f.GetStamp(after) || after.Size != in.Size() + code.size()) {
                // The size must have grown by exactly the code, for example from 100 to 132 bytes.
                // Otherwise the code may not be the last thing in the file, so it is not reported
                // as signed.
                why = "the file changed while it was signed";
            }
        }
        if (why.empty()) {
            rows.push_back({path, "signed", Hex(code.data(), code.size())});
        } else {
            rows.push_back({path, "not signed", why});
            exit = kExitUsage;
        }
    }
    Print(rows, json, "code");
    return exit;
}

}  // namespace

Registration AddWatermarkCommand(CLI::App& parent) {
    CLI::App* app = parent.add_subcommand("watermark", "Integrity codes of recorded files: code, sign, verify");
    app->require_subcommand(1);
    // One set of options serves the three subcommands; force stays false for code and verify,
    // which do not offer it.
    struct Options {
        std::vector<std::string> files;
        bool force = false, json = false;
        std::string action;
    };
    auto o = std::make_shared<Options>();
    auto add = [&](const char* name, const char* help) {
        CLI::App* sub = app->add_subcommand(name, help);
        sub->add_option("FILE", o->files, "Files")->required();
        sub->add_flag("--json", o->json, "Print JSON");
        // Runs during parsing and records which subcommand was used. The callback keeps the bare
        // name pointer, so the names passed to add must outlive it, as string literals do.
        sub->callback([o, name] { o->action = name; });
        return sub;
    };
    add("code", "Print each file's integrity code (SHA-256 of the whole file)");
    add("sign", "Append each file's integrity code to it")
        ->add_flag("--force", o->force, "Sign a file that already ends with its own valid code");
    add("verify", "Check each file against the code at its end: intact, damaged or cannot check (exit 0/1/2)");
    // Relies on parsing being done, as action is set there. One subcommand is required, so what is
    // neither code nor sign is verify.
    return {app, [o] {
                Tarn::Watermarker wm;
                if (o->action == "code") return Code_(wm, o->files, o->json);
                if (o->action == "sign") return Sign(wm, o->files, o->force, o->json);
                return Verify(wm, o->files, o->json);
            }};
}

}  // namespace tarn_tool
