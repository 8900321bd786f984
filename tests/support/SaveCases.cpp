/*
 * Makes each case's folder and file as root, saves over the file as another user through the
 * writer under test, and compares what the file system says before and after. RunSaveCases looks
 * up the users, holds the link protection and forks a child, which mounts a tmpfs and takes kCases
 * in order through RunCase; the child's exit status carries the result back. The save itself runs
 * under RunAsUser, so its outcome comes back as a report string whose first character tells saved
 * from refused.
 */
#include "tests/support/SaveCases.h"

#include "platform/AtomicFile.h"
#include "platform/FileFailure.h"

#include "tests/support/AsUser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SharedFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
// The system's form of an access control list: a version, then entries of tag, permissions
// and id, ordered by tag and id.
constexpr char kAccessAcl[] = "system.posix_acl_access";
// A folder's own list, from which files made in it take their rights; it can show a replacement
// that took the folder's rights.
constexpr char kDefaultAcl[] = "system.posix_acl_default";
constexpr uint32_t kAclVersion = 2;
// Stands in the id of entries that name no particular user or group.
constexpr uint32_t kNoId = 0xffffffffu;
// AclBytes sorts by these numbers, so the order of the values is the order of the entries in the
// attribute.
enum : uint16_t
{
    kUserObj = 0x01,
    kUser = 0x02,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
};

// Takes 8 bytes in the attribute: tag 2, perm 2, id 4.
struct SAclEntry
{
    uint16_t tag;
    uint16_t perm;   // 4 read, 2 write, 1 execute
    uint32_t id = kNoId;
};

// Lowest byte first, whatever the machine's own order: kAclVersion, 2 in four bytes, becomes 02 00
// 00 00.
template <typename T>
void Append(std::string& bytes, T value)
{
    for (size_t i = 0; i < sizeof value; ++i)
        bytes += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xff);
}

// The reverse of Append. The caller keeps at + sizeof(T) within bytes, as the loop condition in
// AclText does.
template <typename T>
T Take(const std::string& bytes, size_t at)
{
    uint64_t value = 0;
    // Through unsigned char, so a byte such as 0xff is not sign-extended over the higher bits.
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<T>(value);
}

// Sorts its own copy, so a case may list its entries in any order. Five entries give 4 + 5 * 8 =
// 44 bytes.
std::string AclBytes(std::vector<SAclEntry> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const SAclEntry& a, const SAclEntry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
    std::string bytes;
    Append(bytes, kAclVersion);
    for (const SAclEntry& e : entries) {
        Append(bytes, e.tag);
        Append(bytes, e.perm);
        Append(bytes, e.id);
    }
    return bytes;
}

// As getfacl shows it, with numbers for the users and groups.
std::string AclText(const std::string& bytes)
{
    std::string text;
    // Skips the 4-byte version and takes whole entries only: 44 bytes give entries at 4, 12, 20,
    // 28 and 36, and an empty value gives an empty text.
    for (size_t at = 4; at + 8 <= bytes.size(); at += 8) {
        const uint16_t tag = Take<uint16_t>(bytes, at);
        const uint16_t perm = Take<uint16_t>(bytes, at + 2);
        const uint32_t id = Take<uint32_t>(bytes, at + 4);
        const char* name = tag == kUserObj || tag == kUser    ? "user"
                           : tag == kGroupObj || tag == kGroup ? "group"
                           : tag == kMask                      ? "mask"
                                                               : "other";
        // A kUser entry with perm 6 and id 1001 reads "user:1001:rw-", a kMask entry with perm 4
        // "mask::r--".
        text += std::string(text.empty() ? "" : ",") + name + ":" +
                (tag == kUser || tag == kGroup ? std::to_string(id) : "") + ":" + (perm & 4 ? "r" : "-") +
                (perm & 2 ? "w" : "-") + (perm & 1 ? "x" : "-");
    }
    return text;
}

// Everything that says who may read and write a file, and what it holds.
struct SShot
{
    bool there = false;
    bool link = false;
    std::string linkTo;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    ino_t ino = 0;
    nlink_t nlink = 0;
    std::string acl;          // getfacl's form; "" without an ACL
    std::string attributes;   // the other extended attributes, name=value each
    std::string bytes;
};

// Looks at the path itself and does not follow a link: for a link the shot ends with where it
// points. A path lstat cannot reach gives the default shot, with there false.
SShot ShotOf(const std::string& path)
{
    SShot shot;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return shot;
    shot.there = true;
    shot.link = S_ISLNK(st.st_mode);
    shot.uid = st.st_uid;
    shot.gid = st.st_gid;
    // Keeps the setuid, setgid and sticky bits beside the permissions and drops the file type,
    // which link covers.
    shot.mode = st.st_mode & 07777;
    shot.ino = st.st_ino;
    shot.nlink = st.st_nlink;
    if (shot.link) {
        char to[4096];
        const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
        // readlink writes no terminating zero, so the count it returns sets the length.
        shot.linkTo.assign(to, n > 0 ? static_cast<size_t>(n) : 0);
        return shot;
    }
    char names[4096];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    std::vector<std::string> sorted;
    // The names lie one after another, each ended by a zero, which the + 1 steps over. A failed
    // listxattr gives -1 and the loop does not run.
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
        sorted.emplace_back(names + at);
    // The system promises no order for the names; sorted, equal sets give equal text.
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
        char value[4096];
        const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
        const std::string bytes(value, n > 0 ? static_cast<size_t>(n) : 0);
        if (name == kAccessAcl)
            shot.acl = AclText(bytes);
        else
            shot.attributes += name + "=" + bytes + ";";
    }
    shot.bytes = ReadFileBytes(path).value_or(std::string());
    return shot;
}

// The text the shots are compared by. It leaves out the bytes, which RunCase compares on their
// own, so a new field of SShot counts only once it is added here.
std::string Describe(const SShot& s)
{
    if (!s.there)
        return "(not there)";
    std::ostringstream text;
    if (s.link)
        text << "link to " << s.linkTo << " ";
    text << "owner " << s.uid << " group " << s.gid << " mode " << std::oct << s.mode << std::dec << " inode " << s.ino
         << " links " << s.nlink << " acl [" << s.acl << "] attributes [" << s.attributes << "]";
    return text.str();
}

// Hidden names are included, so a temporary file left behind shows. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct SUsers
{
    STestUser saver;
    STestUser colleague;
    gid_t lab = 0;
};

// Chooses the checks RunCase makes. The refusals differ in the path the message must name: the
// folder for Refused, the name saved through for the other two.
enum class EOutcome
{
    Replaced,   // saved, a new file in the old one's place
    InPlace,    // saved into the file itself
    Created,    // saved as a new file (the file a dangling link names)
    Refused,
    RefusedLink,   // a link the kernel does not follow for the saver: refused as the plain write
    RefusedFile,   // a file the kernel does not let the saver's plain write open: refused as it
};

// checked and otherName are relative to the case's folder. otherName is a second hard link, which
// must show the saved file as well.
struct SCase
{
    const char* what;
    // Makes the folder (there already, root's, 0755) and its files, as root.
    std::function<void(const std::string& folder, const std::string& file, const SUsers& users)> make;
    EOutcome outcome;
    const char* checked = nullptr;  // the file compared; empty: the writer's file, which is
                                    // the name saved through
    const char* otherName = nullptr;
    bool protectFiles = false;      // the kernel's protection of others' files in shared folders on
};

// lchown hands over a link itself, not the file it names.
void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    // chmod follows links, so the cases that hand over a link pass 0 to leave the mode of its
    // target alone.
    if (mode != 0) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

void SetAttribute(const std::string& path, const char* name, const std::string& value)
{
    ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
        << path << " " << name << ": " << std::strerror(errno);
}

// Old bytes longer than what most writers write, so a save in place is cut to its length.
const std::string kOldBytes = std::string(3000, 'o') + "\n";

// Written as root first, then handed over, so it can be made in folders where its owner could not
// make it.
void MakeFile(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    WriteFileBytes(path, kOldBytes);
    Own(path, uid, gid, mode);
}

// The saver's own folder "home" (0700) with its .bashrc.
void MakeSaversOwn(const std::string& folder, const SUsers& u)
{
    const std::string home = folder + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    Own(home, u.saver.uid, u.saver.gid, 0700);
    // RunCase expects this to be the only entry of home after a refused link.
    MakeFile(home + "/.bashrc", u.saver.uid, u.saver.gid, 0644);
}

// Each case gets a folder of its own, so none depends on what an earlier one left. A case whose
// name saved through is a link sets checked to the file behind it.
const SCase kCases[] = {
    {"a colleague's 0666 file in a 1777 folder",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         // The sticky bit lets only the file's owner, the folder's owner or root rename over the
         // file, so the saver can write into it but not replace it.
         Own(folder, 0, 0, 01777);
         MakeFile(file, u.colleague.uid, u.colleague.gid, 0666);
     },
     EOutcome::InPlace},
    {"a colleague's 0666 file in a root's 1777 folder, with the kernel's protection of such files on",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         // Differs from the case above in protectFiles alone. The kernel then refuses an open with
         // O_CREAT, as the file belongs neither to the saver nor to the folder's owner.
         Own(folder, 0, 0, 01777);
         MakeFile(file, u.colleague.uid, u.colleague.gid, 0666);
     },
     EOutcome::RefusedFile, nullptr, nullptr, true},
    {"a colleague's file granted by an ACL, in the colleague's 0755 folder",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         // The saver cannot make files in this folder; the right to write comes from the kUser
         // entry on the file alone.
         Own(folder, u.colleague.uid, u.colleague.gid, 0755);
         MakeFile(file, u.colleague.uid, u.colleague.gid, 0644);
         // Set after the chmod in MakeFile, since a chmod on a file with a list changes its mask.
         // The mask also shows as the mode's group bits: 0644 becomes 0664.
         SetAttribute(file, kAccessAcl,
                      AclBytes({{kUserObj, 6}, {kUser, 6, u.saver.uid}, {kGroupObj, 4}, {kMask, 6}, {kOther, 4}}));
     },
     EOutcome::InPlace},
    {"one's own 0640 file of another group, the saver a member",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         Own(folder, u.saver.uid, u.saver.gid, 0755);
         // A new file here would start with the saver's own group, so a match afterwards shows
         // that the lab group was carried over.
         MakeFile(file, u.saver.uid, u.lab, 0640);
     },
     EOutcome::Replaced},
    {"one's own 0600 file with an ACL, in a setgid folder with a default ACL",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         Own(folder, u.saver.uid, u.lab, 02770);
         // What a new file there would get instead: the saver's own file must not.
         SetAttribute(folder, kDefaultAcl,
                      AclBytes({{kUserObj, 7}, {kGroupObj, 7}, {kGroup, 7, u.colleague.gid}, {kMask, 7}, {kOther, 5}}));
         MakeFile(file, u.saver.uid, u.lab, 0600);
         // The mask of 4 turns the mode's group bits from 0 to 4, so the shot before the save has
         // 0640, not 0600.
         SetAttribute(file, kAccessAcl,
                      AclBytes({{kUserObj, 6}, {kUser, 4, u.colleague.uid}, {kGroupObj, 0}, {kMask, 4}, {kOther, 0}}));
     },
     EOutcome::Replaced},
    {"one's own 0640 file without an ACL, in a folder with a default ACL",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         Own(folder, u.saver.uid, u.saver.gid, 0755);
         // What a new file there gets and the saver's file must not.
         SetAttribute(folder, kDefaultAcl,
                      AclBytes({{kUserObj, 7}, {kGroupObj, 7}, {kGroup, 7, u.colleague.gid}, {kMask, 7}, {kOther, 5}}));
         MakeFile(file, u.saver.uid, u.saver.gid, 0640);
     },
     EOutcome::Replaced},
    {"a file with a user. attribute",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         Own(folder, u.saver.uid, u.saver.gid, 0755);
         MakeFile(file, u.saver.uid, u.saver.gid, 0644);
         // Becomes part of the shot's attributes, so a new file without it fails the comparison.
         SetAttribute(file, "user.note", "the tip of the 3rd of May");
     },
     EOutcome::Replaced},
    {"a file with two names",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         Own(folder, u.saver.uid, u.saver.gid, 0755);
         MakeFile(file, u.saver.uid, u.saver.gid, 0644);
         // A rename over one name would leave "second" with the old bytes, so this file has to be
         // written in place.
         ASSERT_EQ(::link(file.c_str(), (folder + "/second").c_str()), 0);
     },
     EOutcome::InPlace, nullptr, "second"},
    {"a dangling link",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         Own(folder, u.saver.uid, u.saver.gid, 0755);
         // A relative target is looked up from the link's own folder, so the file made is
         // folder/missing, the one checked.
         ASSERT_EQ(::symlink("missing", file.c_str()), 0);
         Own(file, u.saver.uid, u.saver.gid, 0);
     },
     EOutcome::Created, "missing"},
    {"one's own file in a 0555 folder",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         // The folder takes no temporary file, but the file's own mode still lets the saver write
         // into it.
         MakeFile(file, u.saver.uid, u.saver.gid, 0644);
         Own(folder, u.saver.uid, u.saver.gid, 0555);
     },
     EOutcome::InPlace},
    // A colleague's links in a shared folder to the saver's own files (in the saver's 0700
    // folder there), to one that is there and to one that is not.
    {"a colleague's link to the saver's own file, in a 1777 folder",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         MakeSaversOwn(folder, u);
         // The link protection refuses a link in a sticky folder everyone may write when its owner
         // is neither the one following it nor the folder's owner; here all of that holds.
         Own(folder, 0, 0, 01777);
         ASSERT_EQ(::symlink((folder + "/home/.bashrc").c_str(), file.c_str()), 0);
         Own(file, u.colleague.uid, u.colleague.gid, 0);
     },
     EOutcome::RefusedLink, "home/.bashrc"},
    {"a colleague's dangling link into the saver's own folder, in a 1777 folder",
     [](const std::string& folder, const std::string& file, const SUsers& u) {
         MakeSaversOwn(folder, u);
         Own(folder, 0, 0, 01777);
         // MakeSaversOwn makes no .profile, so a save that followed the link would add a second
         // entry to home.
         ASSERT_EQ(::symlink((folder + "/home/.profile").c_str(), file.c_str()), 0);
         Own(file, u.colleague.uid, u.colleague.gid, 0);
     },
     EOutcome::RefusedLink, "home/.profile"},
    {"a new file in a 0555 folder",
     [](const std::string& folder, const std::string&, const SUsers& u) { Own(folder, u.saver.uid, u.saver.gid, 0555); },
     EOutcome::Refused},
};

// The folders of path below root, made root's and open to all.
void MakeFolders(const std::string& root, const std::string& below)
{
    std::string path = root;
    std::istringstream parts(below);
    for (std::string part; std::getline(parts, part, '/');) {
        // A leading or doubled slash gives an empty part, which names no folder.
        if (part.empty())
            continue;
        path += "/" + part;
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    }
}

// Takes a shot, saves as the saver, takes another and checks by c.outcome. The refusals and
// Created return early, so the last part serves only Replaced and InPlace.
void RunCase(const SCase& c, int number, const std::string& root, const SUsers& users, const SSaveCasesWriter& writer,
             CProtectedLinks& protection)
{
    SCOPED_TRACE(c.what);
    const std::string caseRoot = root + "/case" + std::to_string(number);
    ASSERT_EQ(::mkdir(caseRoot.c_str(), 0755), 0);
    MakeFolders(caseRoot, writer.folderBelow);
    const std::string folder = writer.folderBelow.empty() ? caseRoot : caseRoot + "/" + writer.folderBelow;
    const std::string file = folder + "/" + writer.fileName;
    c.make(folder, file, users);
    // An ASSERT_* in make leaves only the function it stands in, so its failure has to be looked
    // for here.
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string& target = file;
    // For a link the two differ: target is the link, checked the file behind it.
    const std::string checked = c.checked ? folder + "/" + c.checked : file;
    const SShot before = ShotOf(checked);
    const SShot targetBefore = ShotOf(target);
    const std::vector<std::string> entriesBefore = Entries(folder);

    SSaveOutcome outcome;
    if (c.protectFiles) {
        ASSERT_TRUE(protection.ProtectFiles(true));
        // The kernel's own refusal, which every writer meets.
        const SAsUserRun plain = RunAsUser(kSaverUser, [&](std::string&) {
            // O_CREAT is what brings the protection in; a plain open for writing would be let
            // through by the mode 0666.
            EXPECT_LT(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 0);
            EXPECT_EQ(errno, EACCES);
        });
        EXPECT_TRUE(plain.Passed());
    }
    // The result crosses from the child as one string: "0" followed by the message when refused,
    // "1" when saved.
    const SAsUserRun run = RunAsUser(kSaverUser, [&](std::string& report) {
        ::umask(022);
        const SSaveOutcome result = writer.save(target);
        report = (result.saved ? "1" : "0") + result.message;
    });
    // Switched off before the run is judged, so a failed run does not leave it on for the next
    // case.
    if (c.protectFiles) {
        ASSERT_TRUE(protection.ProtectFiles(false));
    }
    ASSERT_TRUE(run.Passed());
    // An empty report counts as not saved.
    outcome.saved = !run.report.empty() && run.report[0] == '1';
    outcome.message = run.report.empty() ? std::string() : run.report.substr(1);

    const SShot after = ShotOf(checked);
    // Only a Created case may add a name; the list is sorted again, as the comparison goes entry
    // by entry.
    std::vector<std::string> entriesExpected = entriesBefore;
    if (c.outcome == EOutcome::Created)
        entriesExpected.push_back(c.checked);
    std::sort(entriesExpected.begin(), entriesExpected.end());
    std::vector<std::string> entriesAfter = Entries(folder);
    // Left out only when it was not there before, so the loss of an older file of that name still
    // shows.
    for (const std::string& name : writer.mayMakeBeside) {
        if (std::find(entriesBefore.begin(), entriesBefore.end(), name) == entriesBefore.end())
            std::erase(entriesAfter, name);
    }
    EXPECT_EQ(entriesAfter, entriesExpected) << "nothing else is left beside the file";
    if (c.outcome == EOutcome::RefusedFile) {
        EXPECT_FALSE(outcome.saved);
        // The line breaks put around both texts make the search match a whole line: the path
        // followed by ".tmp" would not do.
        const std::string named = "Access denied - " + file;
        EXPECT_NE(("\n" + outcome.message + "\n").find("\n" + named + "\n"), std::string::npos) << outcome.message;
        EXPECT_EQ(Describe(after), Describe(before)) << "the colleague's file as it was";
        EXPECT_EQ(after.bytes, before.bytes);
        return;
    }
    if (c.outcome == EOutcome::RefusedLink) {
        EXPECT_FALSE(outcome.saved);
        const std::string named = "Access denied - " + file;
        EXPECT_NE(("\n" + outcome.message + "\n").find("\n" + named + "\n"), std::string::npos) << outcome.message;
        EXPECT_EQ(Describe(after), Describe(before)) << "the saver's own file as it was";
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(Entries(folder + "/home"), std::vector<std::string>{".bashrc"}) << "nothing made there";
        return;
    }
    if (c.outcome == EOutcome::Refused) {
        EXPECT_FALSE(outcome.saved);
        // The folder refused the new file, and is named.
        const std::string named = "Access denied - " + folder;
        EXPECT_NE(("\n" + outcome.message + "\n").find("\n" + named + "\n"), std::string::npos) << outcome.message;
        EXPECT_FALSE(after.there);
        return;
    }
    EXPECT_TRUE(outcome.saved) << outcome.message;
    if (c.outcome == EOutcome::Created) {
        // The text holds the link's inode and target, so a link replaced by a file shows here.
        EXPECT_EQ(Describe(ShotOf(target)), Describe(targetBefore)) << "the link stays as it was";
        EXPECT_EQ(after.uid, users.saver.uid);
        EXPECT_EQ(after.gid, users.saver.gid);
        // What a new file of mode 0666 gets under the umask 022 set for the save.
        EXPECT_EQ(after.mode, 0644u);
        EXPECT_EQ(after.nlink, 1u);
        EXPECT_EQ(after.acl, "");
        EXPECT_EQ(after.attributes, "");
        writer.checkBytes(std::string(), after.bytes);
        return;
    }
    // All that says who may read and write the file is as it was; in place the file is the same.
    SShot expected = before;
    // The inode must change here and is then taken over, so one comparison covers all the rest.
    // For InPlace it stays in and must be equal.
    if (c.outcome == EOutcome::Replaced) {
        EXPECT_NE(after.ino, before.ino) << "replaced by a new file";
        expected.ino = after.ino;
    }
    EXPECT_EQ(Describe(after), Describe(expected));
    writer.checkBytes(before.bytes, after.bytes);
    if (c.otherName) {
        const SShot other = ShotOf(folder + "/" + c.otherName);
        EXPECT_EQ(Describe(other), Describe(after));
        EXPECT_EQ(other.bytes, after.bytes);
    }
}
} // namespace

void RunSaveCases(const SSaveCasesWriter& writer)
{
    std::string problem;
    const std::optional<STestUser> saver = FindTestUser(kSaverUser, &problem);
    const std::optional<STestUser> colleague = FindTestUser(kColleagueUser, &problem);
    const std::optional<gid_t> lab = FindTestGroup(kLabGroup, &problem);
    ASSERT_TRUE(saver && colleague && lab) << problem;
    const SUsers users{*saver, *colleague, *lab};
    // The kernel's protection of links in shared folders, as the desktops have it on.
    CProtectedLinks protection;
    ASSERT_TRUE(protection.IsOn());
    char root[] = "/tmp/tessaro-save-cases-XXXXXX";
    ASSERT_NE(::mkdtemp(root), nullptr);
    ASSERT_EQ(::chmod(root, 0755), 0);
    // Output still in the buffers would be copied by fork and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The root is made private before the tmpfs is mounted, or the mount could spread to the
    // namespace the child came from.
    if (child == 0) {
        // A tmpfs of its own keeps ACLs and user attributes whatever the machine's folders do,
        // and goes with the child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tessaro-save-cases", root, "tmpfs", 0, "size=16m,mode=0755") != 0) {
            ADD_FAILURE() << "cannot mount a tmpfs on " << root << " (the cases need root): " << std::strerror(errno);
            // _exit does not flush the streams, so the failure text would be lost.
            std::fflush(nullptr);
            ::_exit(1);
        }
        int number = 0;
        for (const SCase& c : kCases)
            RunCase(c, ++number, root, users, writer, protection);
        // _exit also runs no destructors, so the child's copy of protection does not put the
        // settings back; the parent's does.
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // The mount goes with the child, so the folder is empty for rmdir only after the wait.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::rmdir(root);
    // Failures noted in the child stay in its memory; the exit status is all that reaches this
    // process.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a case failed (above)";
}

SSaveOutcome SaveThrough(const std::string& path, const std::string& bytes)
{
    CAtomicFile file;
    const CString target(path);
    SSaveOutcome outcome;
    // Stops at the first step that fails, whose failure and path are then read from file.
    outcome.saved = file.Begin(target) && file.Write(bytes.data(), bytes.size()) && file.Commit();
    if (!outcome.saved)
        outcome.message = FileFailureText(file.GetFailure(), file.GetFailurePath(target)).Str();
    return outcome;
}
