#include "writing/kept_attributes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cerrno>

#if defined(TESSERA_HAVE_ACL)
#include <acl/libacl.h>
#endif
#if defined(TESSERA_HAVE_XATTR)
#include <attr/libattr.h>
#elif defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

constexpr mode_t PERMISSION_BITS = 07777;

bool keep_owner(const struct stat& old_info, int replacement) noexcept {
  struct stat made {};
  if (fstat(replacement, &made) != 0) return false;
  if (made.st_uid == old_info.st_uid && made.st_gid == old_info.st_gid) return true;
  // Anyone but root is refused another user's file, and a group it is not in.
  const uid_t user = made.st_uid == old_info.st_uid ? static_cast<uid_t>(-1) : old_info.st_uid;
  const gid_t group = made.st_gid == old_info.st_gid ? static_cast<gid_t>(-1) : old_info.st_gid;
  return fchown(replacement, user, group) == 0;
}

#if !defined(TESSERA_HAVE_ACL) || !defined(TESSERA_HAVE_XATTR)
// Without the libraries nothing of a file's attributes is carried over, so a
// file that has any (its access control list among them) is not replaced.
bool has_attributes(int source) noexcept {
#if defined(__linux__)
  char names[1];
  const ssize_t length = flistxattr(source, names, 0);
  return length != 0;  // -1 too: the answer is unknown
#else
  static_cast<void>(source);
  return false;
#endif
}
#endif

// The bits and the access control list; the list's mask, where it has one,
// stands in the group bits, so these two are set together.
bool keep_permissions(int source, const struct stat& old_info, int replacement) noexcept {
#if defined(TESSERA_HAVE_ACL)
  if (perm_copy_fd("", source, "", replacement, nullptr) != 0) return false;
#else
  if (has_attributes(source)) return false;
#endif
  // The access control list holds the read, write and execute bits only; the
  // set-id and sticky bits come over with the same mask as the list's.
  return fchmod(replacement, old_info.st_mode & PERMISSION_BITS) == 0;
}

bool keep_extended_attributes(int source, int replacement) noexcept {
#if defined(TESSERA_HAVE_XATTR)
  // The default check passes over what keep_permissions carried and what
  // /etc/xattr.conf says not to copy.
  return attr_copy_fd("", source, "", replacement, nullptr, nullptr) == 0;
#else
  static_cast<void>(replacement);
  return !has_attributes(source);
#endif
}

#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
// The inode flags a user may set (chattr) that say how the file is to be
// kept: no dump, no access times, synchronous writes, no copy on write,
// compression and the like. Append-only and immutable are left out: a file
// that has them cannot be rewritten at all.
constexpr int CARRIED_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                              FS_NOATIME_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL;

bool no_inode_flags(int error) noexcept {
  return error == ENOTTY || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS || error == EBADF;
}
#endif

// The new file is still empty here, as a flag such as no copy on write asks.
bool keep_inode_flags(int source, int replacement) noexcept {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int old_flags = 0;
  if (ioctl(source, FS_IOC_GETFLAGS, &old_flags) != 0) return no_inode_flags(errno);
  int new_flags = 0;
  if (ioctl(replacement, FS_IOC_GETFLAGS, &new_flags) != 0) return (old_flags & CARRIED_FLAGS) == 0;
  // The new file may also have taken flags of its folder the old one lacks.
  if ((new_flags & CARRIED_FLAGS) == (old_flags & CARRIED_FLAGS)) return true;
  int wanted = (new_flags & ~CARRIED_FLAGS) | (old_flags & CARRIED_FLAGS);
  if (ioctl(replacement, FS_IOC_SETFLAGS, &wanted) != 0) return false;
  int got = 0;
  return ioctl(replacement, FS_IOC_GETFLAGS, &got) == 0 && (got & CARRIED_FLAGS) == (old_flags & CARRIED_FLAGS);
#else
  static_cast<void>(source);
  static_cast<void>(replacement);
  return true;
#endif
}

}  // namespace

bool keep_attributes(int folder, const char* name, const struct stat& old_info, int replacement) noexcept {
  // The old file is read for its attributes only; a file its user may not
  // read is written in place.
  const int source = openat(folder, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (source < 0) return false;
  struct stat opened {};
  // The file named must still be the one that was looked at.
  bool kept = fstat(source, &opened) == 0 && opened.st_dev == old_info.st_dev && opened.st_ino == old_info.st_ino;
  // The owner first: a change of owner clears the set-id bits.
  kept = kept && keep_owner(old_info, replacement);
  kept = kept && keep_permissions(source, old_info, replacement);
  kept = kept && keep_extended_attributes(source, replacement);
  kept = kept && keep_inode_flags(source, replacement);
  close(source);
  return kept;
}
