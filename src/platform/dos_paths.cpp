/*
 * Maps DOS drive-letter paths onto Linux directories, keeping per-drive roots and current
 * directories that are read from the environment on first use. Every public call goes through
 * state(), which runs load() whenever the loaded flag is false, so reset_drives() makes the next
 * call reread the environment. A path is parsed into a drive index and absolute components, with
 * the drive's current directory put in front of a relative path and "." and ".." applied. It is
 * then resolved one component at a time against the disk, ignoring case. change_dir stores the
 * on-disk spelling as the new current directory, and dos_find pairs the same resolution with the
 * wildcard matcher.
 */
#include "platform/dos_paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/runtime_state.h"

namespace zirm {

namespace {

struct DriveState {
  bool loaded = false;
  char current = 'C';
  // Per drive A..Z: the root ("" = no such drive) and the current directory below it,
  // as a list of components.
  std::array<std::string, 26> roots;
  // Components below the root only; an empty list means the drive's root itself.
  std::array<std::vector<std::string>, 26> cwd;
};

DriveState& state();

bool is_sep(char c) { return c == '/' || c == '\\'; }

char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int drive_index(char letter) {
  letter = upper_letter(letter);
  if (letter < 'A' || letter > 'Z') return -1;
  return letter - 'A';
}

// Runs of separators and leading or trailing ones give no empty components: "\A//B\" gives
// {"A","B"}.
std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> out;
  std::string part;
  for (char c : path) {
    if (is_sep(c)) {
      if (!part.empty()) out.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(std::move(part));
  return out;
}

// Applies "." and ".." to a component list; ".." never climbs above the drive's root.
void push_component(std::vector<std::string>& parts, const std::string& c) {
  if (c == ".") return;
  if (c == "..") {
    if (!parts.empty()) parts.pop_back();
    return;
  }
  parts.push_back(c);
}

// A slash is added only when the text does not already end in one, so root "/" with {"HOME","X"}
// gives "/HOME/X" and root "/srv" gives "/srv/HOME/X"; an empty root with no parts gives "/".
std::string join(const std::string& root, const std::vector<std::string>& parts) {
  std::string out = root;
  for (const std::string& p : parts) {
    if (out.empty() || out.back() != '/') out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

// A lone "/" is kept: "/srv/" gives "/srv" and "///" gives "/".
std::string strip_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void load(DriveState& st) {
  st.loaded = true;
  st.current = 'C';
  for (int i = 0; i < 26; ++i) {
    std::string var = "ZIRM_DRIVE_";
    var += static_cast<char>('A' + i);
    const char* v = std::getenv(var.c_str());
    // An unset or empty variable leaves the drive absent.
    st.roots[i] = (v && *v) ? strip_trailing_slash(v) : "";
    st.cwd[i].clear();
  }
  // C: always exists, falling back to the Linux root.
  if (st.roots['C' - 'A'].empty()) st.roots['C' - 'A'].assign(1, '/');
  // C:'s current directory starts as the working directory when it lies on C:.
  char buf[4096];
  // When getcwd fails, C: stays at its root.
  if (::getcwd(buf, sizeof buf)) {
    const std::string cwd = buf;
    const std::string& root = st.roots['C' - 'A'];
    // The working directory counts only when the root is a whole-component prefix of it: root
    // "/srv" turns "/srv/data" into {"data"} but does not claim "/srvx/data".
    if (root == "/") {
      st.cwd['C' - 'A'] = split_components(cwd);
    } else if (cwd.compare(0, root.size(), root) == 0 &&
               (cwd.size() == root.size() || cwd[root.size()] == '/')) {
      st.cwd['C' - 'A'] = split_components(cwd.substr(root.size()));
    }
  }
}

DriveState& state() {
  static DriveState st;
  if (!st.loaded) load(st);
  return st;
}

// Finds an entry of a directory whatever its case; nullopt when none. Only the names are
// read, nothing about each entry.
std::optional<std::string> find_entry(const std::string& dir, const std::string& name) {
  const std::string exact = join(dir, {name});
  struct stat sb;
  // The spelling as given is tried first, with lstat so that a dangling link also counts, which
  // skips the directory scan.
  if (::lstat(exact.c_str(), &sb) == 0) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* e = ::readdir(d)) {
    // When several names differ only in case, the first one readdir returns wins.
    if (::strcasecmp(e->d_name, name.c_str()) == 0 && std::strcmp(e->d_name, ".") != 0 &&
        std::strcmp(e->d_name, "..") != 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

struct ParsedPath {
  int drive = -1;
  std::vector<std::string> parts;  // below the drive's root, "." and ".." applied
};

// Splits a DOS path into its drive and the absolute components below that drive's
// root; drive -1 when the drive does not exist.
ParsedPath parse(std::string_view path) {
  DriveState& st = state();
  ParsedPath out;
  int drive = st.current - 'A';
  // A prefix counts as a drive only when a letter comes before the ':'; otherwise the current
  // drive is used and the text is kept whole.
  if (path.size() >= 2 && path[1] == ':' && drive_index(path[0]) >= 0) {
    drive = drive_index(path[0]);
    path.remove_prefix(2);
  }
  // A drive without a root gives drive -1 and no parts.
  if (st.roots[drive].empty()) return out;
  out.drive = drive;
  // "L:" alone or "L:DATA" starts from L:'s own current directory: with {"MENU"} there, "L:..\X"
  // gives {"X"}.
  if (path.empty() || !is_sep(path.front())) out.parts = st.cwd[drive];
  for (const std::string& c : split_components(path)) push_component(out.parts, c);
  return out;
}

// The Linux path of parsed components, matching existing components whatever their case.
std::string resolve(const ParsedPath& p) {
  const std::string& root = state().roots[p.drive];
  std::string path = root;
  size_t i = 0;
  for (; i < p.parts.size(); ++i) {
    std::optional<std::string> found = find_entry(path, p.parts[i]);
    // From the first missing component onward, the rest is appended as given: with only "MENU" on
    // disk, {"menu","NEW","A.DBF"} under "/srv" gives "/srv/MENU/NEW/A.DBF".
    if (!found) break;
    path = join(path, {*found});
  }
  for (; i < p.parts.size(); ++i) path = join(path, {p.parts[i]});
  return path;
}

// Wildcard match with backtracking: after a mismatch, the last "*" takes one more name character.
// "A*C" against "ABXC" retries at B, then X, then matches C.
bool match_part(std::string_view pat, std::string_view name) {
  size_t pi = 0, ni = 0;
  size_t star = std::string_view::npos, star_ni = 0;
  while (ni < name.size()) {
    if (pi < pat.size() && pat[pi] == '*') {
      star = pi++;
      star_ni = ni;
    } else if (pi < pat.size() &&
               (pat[pi] == '?' || upper_letter(pat[pi]) == upper_letter(name[ni]))) {
      ++pi;
      ++ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++star_ni;
    } else {
      return false;
    }
  }
  // Left-over "*" and "?" match nothing, as a DOS "?" does at the end of a name.
  while (pi < pat.size() && (pat[pi] == '*' || pat[pi] == '?')) ++pi;
  return pi == pat.size();
}

}  // namespace

std::string drive_root(char letter) {
  const int i = drive_index(letter);
  return i < 0 ? std::string() : state().roots[i];
}

char current_drive() { return state().current; }

bool set_current_drive(char letter) {
  const int i = drive_index(letter);
  if (i < 0 || state().roots[i].empty()) return false;
  state().current = static_cast<char>('A' + i);
  // Started commands run in the drive's current directory; should it have vanished, the
  // drive stays current all the same, as on DOS.
  const std::string dir = current_dir();
  // The chdir result is ignored.
  [[maybe_unused]] const int rc = ::chdir(dir.c_str());
  return true;
}

std::string current_dir(char drive) {
  const int i = drive == 0 ? state().current - 'A' : drive_index(drive);
  if (i < 0 || state().roots[i].empty()) return "";
  return join(state().roots[i], state().cwd[i]);
}

std::string shown_current_dir(char drive) {
  const int i = drive == 0 ? state().current - 'A' : drive_index(drive);
  if (i < 0 || state().roots[i].empty()) return "";
  // A drive rooted at "/" shows the plain Linux path; any other drive shows its own form, e.g.
  // {"MENU","SUB"} on L: gives "L:\MENU\SUB" and no components give "L:\".
  if (state().roots[i] == "/") return join("/", state().cwd[i]);
  std::string out(1, static_cast<char>('A' + i));
  out += ":\\";
  for (size_t k = 0; k < state().cwd[i].size(); ++k) {
    if (k) out += '\\';
    out += state().cwd[i][k];
  }
  return out;
}

int change_dir(std::string_view dos_path) {
  ParsedPath p = parse(dos_path);
  if (p.drive < 0) return kDosInvalidDrive;
  const std::string linux_path = resolve(p);
  if (!platform_filesystem().is_dir(linux_path)) return kDosPathNotFound;
  // Keep the components as they exist on disk.
  const std::string& root = state().roots[p.drive];
  // With root "/" the whole path is split, and its leading "/" yields no component.
  std::string below = linux_path.substr(root == "/" ? 0 : root.size());
  state().cwd[p.drive] = split_components(below);
  // The new directory is recorded for any drive, but only the current drive also moves the
  // process's working directory.
  if (p.drive == state().current - 'A' && ::chdir(linux_path.c_str()) != 0) return kDosPathNotFound;
  return kDosOk;
}

// The next state() call runs load() again.
void reset_drives() { state().loaded = false; }

std::string dos_to_linux(std::string_view dos_path) {
  ParsedPath p = parse(dos_path);
  if (p.drive < 0) return "";
  return resolve(p);
}

std::string match_existing(const std::string& linux_path) {
  const size_t slash = linux_path.find_last_of('/');
  // Only the last component is matched; the directory part is used as given, and a name without a
  // slash is looked up in ".".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : linux_path.substr(0, slash));
  const std::string name = slash == std::string::npos ? linux_path : linux_path.substr(slash + 1);
  std::optional<std::string> found = find_entry(dir, name);
  if (!found) return linux_path;
  return slash == std::string::npos ? *found : linux_path.substr(0, slash + 1) + *found;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  // Both patterns short-circuit, so names without an extension match too.
  if (pattern == "*.*" || pattern == "*") return true;
  const size_t pdot = pattern.rfind('.');
  // A pattern without a dot is matched against the whole name, so "C*" matches "CUST.DBF".
  if (pdot == std::string_view::npos) return match_part(pattern, name);
  const size_t ndot = name.rfind('.');
  const std::string_view nbase = ndot == std::string_view::npos ? name : name.substr(0, ndot);
  const std::string_view next = ndot == std::string_view::npos ? std::string_view() : name.substr(ndot + 1);
  // The split is at the last dot of each: "CUST?.D*" against "CUST.DBF" passes, because the "?"
  // left over matches nothing and "D*" matches "DBF".
  return match_part(pattern.substr(0, pdot), nbase) && match_part(pattern.substr(pdot + 1), next);
}

std::vector<DirEntry> dos_find(std::string_view dos_pattern) {
  size_t cut = dos_pattern.size();
  while (cut > 0 && !is_sep(dos_pattern[cut - 1]) && dos_pattern[cut - 1] != ':') --cut;
  const std::string_view dir = dos_pattern.substr(0, cut);
  const std::string_view mask = dos_pattern.substr(cut);
  // A bare mask searches the current directory of the current drive.
  const std::string linux_dir = dos_to_linux(dir.empty() ? std::string_view(".") : dir);
  std::vector<DirEntry> out;
  if (linux_dir.empty()) return out;
  for (DirEntry& e : platform_filesystem().list_dir(linux_dir)) {
    if (dos_wildcard_match(mask, e.name)) out.push_back(std::move(e));
  }
  // Names are sorted in plain byte order, so case matters in the sorting.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string path_base_name(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !is_sep(path[start - 1]) && path[start - 1] != ':') --start;
  std::string_view name = path.substr(start);
  const size_t dot = name.rfind('.');
  // A leading dot is not treated as an extension: ".PROFILE" stays whole, and "A.B.C" gives "A.B".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

bool path_has_extension(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !is_sep(path[start - 1]) && path[start - 1] != ':') --start;
  const std::string_view name = path.substr(start);
  const size_t dot = name.rfind('.');
  // Same rule as path_base_name: a dot at the very start of the name does not count.
  return dot != std::string_view::npos && dot > 0;
}

ZIRM_RUNTIME_STATE(drives, Platform, reset_drives);

}  // namespace zirm
