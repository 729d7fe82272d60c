// tuk::File: the whole content of one file in memory, read at once. Resources are read
// into a File first and then handed to the device.
#pragma once

#include <cstdint>
#include <memory>

namespace tuk {

// A block of bytes.
class Data {
public:
    virtual ~Data() = default;
};

template <class T>
class DataT : public Data {
public:
    virtual T* Data() = 0;
    virtual int32_t Size() const = 0;
};

class File : public DataT<unsigned char> {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    unsigned char* Data() override { return data.get(); }
    int32_t Size() const override { return size; }
    // Reads the whole file; false, and nothing changed, when it cannot be read. A file of
    // 0 bytes gives size 0 and an empty buffer.
    virtual bool Load(const wchar_t* path);
    virtual bool Load(const char* path);
    // Releases the bytes; whether there were any.
    virtual bool Free();

private:
    std::unique_ptr<unsigned char[]> data;
    int32_t size = 0;
};

}  // namespace tuk
