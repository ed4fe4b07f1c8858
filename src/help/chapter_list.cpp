#include "help/chapter_list.h"

#include "services/core/value.h"

namespace zirm {

namespace {

constexpr std::string_view kLeader = ".... ";
constexpr size_t kMaxEntryLength = 240;

bool closes_contents(std::string_view entry) {
  const std::string text = upper(entry);
  return text.find(kPublisherWord) != std::string::npos && text.find("COMPUTER") != std::string::npos;
}

// The entry after a leader: the text up to the next leader and up to the end of the line.
std::string entry_after(std::string_view text) {
  std::string entry = alltrim(text.substr(0, kMaxEntryLength));
  if (const size_t next = entry.find(kLeader); next != std::string::npos) entry.resize(next);
  if (const size_t end = entry.find_first_of("\r\n"); end != std::string::npos) entry.resize(end);
  return alltrim(entry);
}

}  // namespace

std::vector<std::string> chapter_list(std::string_view contents) {
  std::vector<std::string> list{std::string(kFindAnyEntry)};
  std::string_view text = contents;
  while (!text.empty() && list.size() < kMaxChapters) {
    const size_t leader = text.find(kLeader);
    if (leader == std::string_view::npos) break;
    const std::string entry = entry_after(text.substr(leader + kLeader.size()));
    // One character past the leader's start: its four dots no longer make a leader.
    text.remove_prefix(leader + 1);
    if (entry.empty()) continue;
    list.push_back(entry);
    if (closes_contents(entry)) break;
  }
  return list;
}

std::string chapter_heading(std::string_view entry) { return std::string(1, kChapterMark) + " " + std::string(entry); }

}  // namespace zirm
