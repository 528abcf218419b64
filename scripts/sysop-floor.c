/* The floor grodlin-sysop is measured against, in plain C: a process that pays no more start-up
 * than the C library's and does the least any command could do. It reads the league file whole,
 * writes the command's output bytes to standard output in one write, and, for a command that
 * writes a file (the league after a change, a bulletin), writes that file's bytes in one write
 * into a new file, flushes it and renames it over the file, as the tool's own durable writes do.
 *
 *   sysop-floor LEAGUE OUTPUT [FILE-BYTES TARGET]
 */
#define _POSIX_C_SOURCE 200809L /* fdatasync */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

struct bytes {
  char *data;
  size_t size;
};

/* The file's bytes, read whole into one allocation; an empty block when it cannot be read. */
static struct bytes read_whole(const char *path) {
  struct bytes b = {NULL, 0};
  struct stat st;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return b;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    b.data = malloc((size_t)st.st_size);
    while (b.data && b.size < (size_t)st.st_size) {
      ssize_t n = read(fd, b.data + b.size, (size_t)st.st_size - b.size);
      if (n <= 0) break;
      b.size += (size_t)n;
    }
  }
  close(fd);
  return b;
}

static int write_all(int fd, const struct bytes *b) {
  return b->size == 0 || write(fd, b->data, b->size) == (ssize_t)b->size;
}

int main(int argc, char **argv) {
  if (argc != 3 && argc != 5) {
    fprintf(stderr, "usage: sysop-floor LEAGUE OUTPUT [FILE-BYTES TARGET]\n");
    return 2;
  }
  struct bytes league = read_whole(argv[1]);
  struct bytes output = read_whole(argv[2]);
  if (!write_all(1, &output)) return 1;
  if (argc == 5) {
    struct bytes file = read_whole(argv[3]);
    size_t length = strlen(argv[4]);
    char *temp = malloc(length + sizeof ".floor");
    if (!temp) return 1;
    memcpy(temp, argv[4], length);
    memcpy(temp + length, ".floor", sizeof ".floor");
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || !write_all(fd, &file) || fdatasync(fd) != 0 || close(fd) != 0) return 1;
    if (rename(temp, argv[4]) != 0) return 1;
    free(temp);
    free(file.data);
  }
  free(output.data);
  free(league.data);
  return 0;
}
