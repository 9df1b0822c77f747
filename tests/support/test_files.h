#pragma once
// File helpers for the tests' own seeding and checking (not the product's deletion code).
#include <string>
#include <vector>

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
void CreateFolders(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
void WriteUtf8File(const std::wstring& path, const std::wstring& text);
std::string ReadFileBytes(const std::wstring& path);
// Removes a folder and everything below it; quietly does nothing when it is not there.
void RemoveFolderTree(const std::wstring& path);
void CopyFileOrFail(const std::wstring& from, const std::wstring& to);

// The path with every backslash turned into a forward slash.
std::wstring WithForwardSlashes(std::wstring path);
// The short ("8.3") spelling of an existing path; the test fails when it has none of its own.
std::wstring ShortPathOf(const std::wstring& path);

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
// Decodes UTF-16LE text with or without its byte-order mark.
std::wstring DecodeUtf16(const std::string& bytes);

// The folder the test program runs from (the build's bin folder): the tool and the test
// programs are there.
std::wstring BuildBinFolder();

// A file of the source tree (relative path with backslashes), as Wine's Z: drive shows it.
std::wstring SourceFile(const std::wstring& relativePath);
