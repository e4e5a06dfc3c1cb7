// libsndfile's virtual I/O (SF_VIRTUAL_IO) over an object of the runner's: its calls go to the
// object's members Length(), Seek(offset, whence), Tell() and, for what it reads and writes,
// Read(out, count) and Write(in, count). A class without Write is opened only for reading (its
// table holds no write, as libsndfile's read mode asks), one without Read only for writing. A
// class whose members are private befriends VirtualIo<itself>. libsndfile copies the table when
// it opens, and calls the object until sf_close: the object must outlive the SNDFILE.
#pragma once

#include <sndfile.h>

#include <type_traits>
#include <utility>

template <typename T>
class VirtualIo {
 public:
  // The object opened with libsndfile in mode (SFM_READ, SFM_WRITE); null with sf_strerror(nullptr)
  // set otherwise.
  static SNDFILE* Open(T& object, int mode, SF_INFO& info) {
    SF_VIRTUAL_IO io{};
    io.get_filelen = Length;
    io.seek = Seek;
    io.tell = Tell;
    if constexpr (Reads<T>::value) io.read = Read;
    if constexpr (Writes<T>::value) io.write = Write;
    return sf_open_virtual(&io, mode, &info, &object);
  }

 private:
  template <typename U, typename = void>
  struct Reads : std::false_type {};
  template <typename U>
  struct Reads<U, std::void_t<decltype(std::declval<U&>().Read(std::declval<void*>(), sf_count_t{}))>>
      : std::true_type {};
  template <typename U, typename = void>
  struct Writes : std::false_type {};
  template <typename U>
  struct Writes<U, std::void_t<decltype(std::declval<U&>().Write(std::declval<const void*>(), sf_count_t{}))>>
      : std::true_type {};

  static T& Of(void* self) { return *static_cast<T*>(self); }
  static sf_count_t Length(void* self) { return Of(self).Length(); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) { return Of(self).Seek(offset, whence); }
  static sf_count_t Tell(void* self) { return Of(self).Tell(); }
  // Instantiated only where T has the member (Open names them under the tests above).
  static sf_count_t Read(void* out, sf_count_t count, void* self) { return Of(self).Read(out, count); }
  static sf_count_t Write(const void* in, sf_count_t count, void* self) { return Of(self).Write(in, count); }
};
