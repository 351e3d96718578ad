/// @file
/// Integrity codes of recorded data: computing them, reading the stored ones and comparing the two.
#pragma once

#include <tarn/Config.h>
#include <tarn/Crypto.h>
#include <tarn/Stream.h>

#include <cstddef>
#include <string>

namespace Tarn {

/// Computes integrity codes (SHA-256) of buffers, files and frame payloads, and reads the code stored
/// with them: the last GetCodeSize() bytes of a buffer or file, or the integrity-code record (kind 2)
/// of a frame's trailer.
///
/// Every operation that hands out a code puts a new array of GetCodeSize() bytes in `code` (array
/// form of new). Pass `code` null and release it with delete[] afterwards if it is not null,
/// whatever the result. Results are 1 on success (IsDamaged: 1 when damaged) and 0 otherwise; a
/// null stream gives 0, and so does a null data with a non-zero size. Files are opened for reading
/// only, without blocking: only regular files are read, and a file whose size or modification time
/// changes while it is read gives 0 (IsDamaged: 0, it cannot tell); paths are UTF-8 on POSIX. One
/// watermarker may be used from several threads at once.
class TARN_API Watermarker {
public:
    /// A watermarker with a SHA-256 digest object of its own.
    Watermarker();
    /// The copy has a digest object of its own.
    Watermarker(const Watermarker& other);
    /// Keeps this object's digest object; returns *this.
    Watermarker& operator=(const Watermarker& other);
    /// Releases the digest object.
    virtual ~Watermarker();

    /// The length of a code in bytes (32; 0 when no digest could be made, and then every operation
    /// gives 0).
    size_t GetCodeSize() const;

    /// The code of size bytes at data.
    int GetCode(const unsigned char* data, size_t size, unsigned char*& code);
    /// The code of the whole file; 0 for an empty or unreadable file.
    int GetCode(const std::wstring& path, unsigned char*& code);
    /// The code of the frame's payload (PayloadSize bytes after the header).
    int GetCode(const Stream* stream, unsigned char*& code);

    /// The code stored in the last GetCodeSize() bytes of the buffer; 0 for a shorter buffer.
    int GetVisibleCode(const unsigned char* data, size_t size, unsigned char*& code);
    /// The code stored in the last GetCodeSize() bytes of the file; 0 for a shorter or unreadable
    /// file.
    int GetVisibleCode(const std::wstring& path, unsigned char*& code);
    /// The code of the frame's first integrity-code trailer record; 0 when the frame's Tag is not
    /// 0x6D, it has no trailer, the record's code length is not GetCodeSize() or the record does
    /// not lie within the trailer.
    int GetVisibleCode(const Stream* stream, unsigned char*& code);

    /// 1 when the stored code and the code of the data before it differ; 0 when they are equal or
    /// either cannot be had.
    int IsDamaged(const unsigned char* data, size_t size);
    /// As IsDamaged for a buffer, over the file's bytes.
    int IsDamaged(const std::wstring& path);
    /// 1 when the frame's stored code (GetVisibleCode) and the code of its payload differ; 0 when
    /// they are equal or either cannot be had.
    int IsDamaged(const Stream* stream);

protected:
    /// The code size computed afresh, by digesting no data; not stored.
    size_t CalcCodeSize();

private:
    int DigestBuffer(const unsigned char* data, size_t size, unsigned char*& code);
    // With stored, the file's last GetCodeSize() bytes go there, read through the same open file.
    int DigestFile(const std::wstring& path, bool withoutCode, unsigned char*& code, unsigned char* stored = nullptr);

    Crypto* crypto_ = nullptr;
    size_t codeSize_ = 0;
    size_t blockSize_ = 0;
};

}  // namespace Tarn
