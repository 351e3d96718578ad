// tarn watermark: integrity codes of recorded files: compute, sign (append), verify.
#include "Command.h"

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

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) != 0;
#endif
}

std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

// A code array handed out by the watermarker.
struct Code {
    unsigned char* bytes = nullptr;
    ~Code() { delete[] bytes; }
};

// Why a file cannot be checked or signed, or empty when it can.
std::string Unusable(const std::string& path, unsigned long long& size) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return "no such file";
    if (fs::is_directory(st)) return "is a directory";
    if (!fs::is_regular_file(st)) return "not a regular file";
    size = fs::file_size(path, ec);
    if (ec) return "cannot read its size";
    Tarn::FileIo f;
    if (!f.Open(Tarn::Utf8ToWide(path), Tarn::FileIo::AccessRead, 3, Tarn::FileIo::OpenExisting)) return "cannot open";
    return {};
}

class Progress {
public:
    Progress(size_t total, unsigned long long bytes) : enabled_(StderrIsTerminal() && (total > 1 || bytes > (64u << 20))), total_(total) {}
    void Show(size_t index, const std::string& path) {
        if (enabled_) std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", index + 1, total_, path.c_str());
    }
    ~Progress() {
        if (enabled_) std::fprintf(stderr, "\r\033[K");
    }

private:
    bool enabled_;
    size_t total_;
};

unsigned long long TotalBytes(const std::vector<std::string>& files) {
    unsigned long long total = 0;
    for (const std::string& f : files) {
        std::error_code ec;
        const auto n = fs::file_size(f, ec);
        if (!ec) total += n;
    }
    return total;
}

struct Row {
    std::string file, status, detail;
};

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
    PrefixDigest(const PrefixDigest&) = delete;
    PrefixDigest& operator=(const PrefixDigest&) = delete;

    size_t BlockSize() const { return crypto_->GetBlockSize(); }

    // The code of the first n (> 0) bytes of the file, read in whole blocks; empty when a read fails.
    std::vector<unsigned char> Of(const std::wstring& path, unsigned long long n) {
        Tarn::FileIo f;
        if (!f.Open(path, Tarn::FileIo::AccessRead, 3, Tarn::FileIo::OpenExisting)) return {};
        const size_t block = BlockSize() ? BlockSize() : 1;
        std::vector<unsigned char> chunk((1u << 20) / block * block);
        unsigned long long state = 0;
        Code code;
        size_t codeSize = 0;
        bool ok = true;
        for (unsigned long long done = 0; ok && done < n;) {
            const auto want = static_cast<unsigned int>(std::min<unsigned long long>(chunk.size(), n - done));
            unsigned int got = 0;
            while (got < want) {
                const unsigned int r = f.Read(chunk.data() + got, want - got);
                if (r == 0) break;
                got += r;
            }
            delete[] code.bytes;
            code.bytes = nullptr;
            ok = got == want && crypto_->Digest(chunk.data(), got, &state, code.bytes, codeSize);
            done += got;
        }
        crypto_->ReleaseState(state);
        if (!ok || code.bytes == nullptr) return {};
        return std::vector<unsigned char>(code.bytes, code.bytes + codeSize);
    }

private:
    Tarn::Crypto* crypto_;
};

int Code_(Tarn::Watermarker& wm, const std::vector<std::string>& files, bool json) {
    std::vector<Row> rows;
    int exit = kExitOk;
    Progress progress(files.size(), TotalBytes(files));
    for (size_t i = 0; i < files.size(); ++i) {
        progress.Show(i, files[i]);
        unsigned long long size = 0;
        std::string why = Unusable(files[i], size);
        Code code;
        if (why.empty() && size == 0) why = "empty file";
        if (why.empty() && !wm.GetCode(Tarn::Utf8ToWide(files[i]), code.bytes)) why = "read failed";
        if (why.empty()) {
            rows.push_back({files[i], "code", Hex(code.bytes, wm.GetCodeSize())});
        } else {
            rows.push_back({files[i], "cannot compute", why});
            exit = kExitUsage;
        }
    }
    Print(rows, json, "code");
    return exit;
}

// Intact, damaged or cannot check; the last two with the reason. "intact" is said only when both the
// stored code and the code of the data before it were obtained and are equal.
Row Check(Tarn::Watermarker& wm, PrefixDigest& digest, const std::string& path) {
    unsigned long long size = 0;
    std::string why = Unusable(path, size);
    const size_t codeSize = wm.GetCodeSize();
    if (why.empty() && size <= codeSize)
        why = "too short: needs data and a " + std::to_string(codeSize) + "-byte code after it";
    if (!why.empty()) return {path, "cannot check", why};
    const std::wstring wide = Tarn::Utf8ToWide(path);
    Code stored;
    if (!wm.GetVisibleCode(wide, stored.bytes)) return {path, "cannot check", "cannot read the stored code"};
    const std::vector<unsigned char> expected = digest.Of(wide, size - codeSize);
    if (expected.size() != codeSize) return {path, "cannot check", "read failed"};
    if (std::memcmp(expected.data(), stored.bytes, codeSize) != 0)
        return {path, "damaged", "the stored code does not match the data"};
    return {path, "intact", ""};
}

int Verify(Tarn::Watermarker& wm, const std::vector<std::string>& files, bool json) {
    std::vector<Row> rows;
    bool damaged = false, unchecked = false;
    {
        Progress progress(files.size(), TotalBytes(files));
        PrefixDigest digest;
        for (size_t i = 0; i < files.size(); ++i) {
            progress.Show(i, files[i]);
            rows.push_back(Check(wm, digest, files[i]));
            damaged |= rows.back().status == "damaged";
            unchecked |= rows.back().status == "cannot check";
        }
    }
    Print(rows, json, "reason");
    return damaged ? kExitNegative : (unchecked ? kExitUsage : kExitOk);
}

int Sign(Tarn::Watermarker& wm, const std::vector<std::string>& files, bool force, bool json) {
    std::vector<Row> rows;
    int exit = kExitOk;
    PrefixDigest digest;
    for (const std::string& path : files) {
        unsigned long long size = 0;
        std::string why = Unusable(path, size);
        if (why.empty() && size == 0) why = "empty file";
        if (why.empty() && !force && Check(wm, digest, path).status == "intact")
            why = "already ends with its own valid code (use --force to sign again)";
        Code code;
        const std::wstring wide = Tarn::Utf8ToWide(path);
        if (why.empty() && !wm.GetCode(wide, code.bytes)) why = "read failed";
        if (why.empty()) {
            Tarn::FileIo f;
            if (!f.Open(wide, Tarn::FileIo::AccessWrite, 0, Tarn::FileIo::OpenExisting) || !f.SeekFromEnd(0)) {
                why = "cannot open for writing";
            } else if (f.Write(code.bytes, static_cast<unsigned int>(wm.GetCodeSize())) != wm.GetCodeSize()) {
                f.Close();
                std::error_code ec;
                fs::resize_file(path, size, ec);  // never leave half a code behind
                why = "write failed";
            }
        }
        if (why.empty()) {
            rows.push_back({path, "signed", Hex(code.bytes, wm.GetCodeSize())});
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
        sub->callback([o, name] { o->action = name; });
        return sub;
    };
    add("code", "Print each file's integrity code (SHA-256 of the whole file)");
    add("sign", "Append each file's integrity code to it")
        ->add_flag("--force", o->force, "Sign a file that already ends with its own valid code");
    add("verify", "Check each file against the code at its end: intact, damaged or cannot check (exit 0/1/2)");
    return {app, [o] {
                Tarn::Watermarker wm;
                if (o->action == "code") return Code_(wm, o->files, o->json);
                if (o->action == "sign") return Sign(wm, o->files, o->force, o->json);
                return Verify(wm, o->files, o->json);
            }};
}

}  // namespace tarn_tool
