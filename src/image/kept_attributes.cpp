#include "image/kept_attributes.h"

#include <fcntl.h>
#include <unistd.h>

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
  close(source);
  return kept;
}
