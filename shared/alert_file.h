#pragma once
// The alert file of one POS ("KVAlert<n>.alt") and the message files the server
// writes; shared by the server and the tray client.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// "KVAlert" + POS number in plain decimal + ".alt": the name the server writes.
std::string alertFileName(int32_t pos);
// "KVAlert" + the POS number as typed + ".alt": the name a tray client polls
// for, its number taken as it stands. Empty when there is no number, or when
// it holds a path separator or "..", so that it could name a file outside
// the working folder.
std::string alertFileName(std::string_view posText);
// Whether `name` is an alert file's, "KVAlert*.alt" without regard to letter case.
bool isAlertFileName(std::string_view name);

// A file exists when it is a regular file; its name matches without regard
// to letter case. A folder, a special file (FIFO, device, socket) or a link
// planted under the name is none (a link is never followed). Only "no such
// file" means absent: a folder that fails to answer (an I/O error of a
// share) raises IoError naming the file.
bool fileExists(const std::string& name);

// Deletes the POS's alert file if it exists, and a link planted under its
// name (never following it); never reports anything.
void DeleteAlertFile(int32_t pos);

// Creates `name` with message + CR LF, only when no file of that name exists:
// written to a temporary file first and then given the name only while it is
// free, so a reader never sees half a message. Returns false (and writes
// nothing) when the file exists or appears meanwhile; a link planted under
// the name is removed (not followed) and replaced by the message. Raises
// IoError, naming the file, when the file cannot be written or the folder
// fails to answer.
bool writeMessageFile(const std::string& name, const std::string& message);

// The first line of a text file: up to the first LF, CR LF or byte 26, and
// at most 64 KiB; a lone CR is left out. The name matches without regard to
// letter case. Raises IoError when the file cannot be opened or read, or is
// not a regular file.
std::string readFirstLine(const std::string& name);

// At a program's start in the working folder: a write beyond a file-size
// limit fails with the write error instead of ending the program, and the
// temporary files that the program's killed writes left are removed (the
// settings file's; for the server also the message files' and its own tables').
enum class Program { Server, Client };
void prepareWorkingFolder(Program program);

}  // namespace korvel
