// The memory a process tree holds by itself, for scripts/bench-desktop: the resident pages mapped
// by the given processes, each physical page counted once (KiB). PSS and USS move with the rest
// of the machine: a library page counts whole in them while no other program maps it, and is
// shared out once another WebKit program runs, so the same tree reads 100 MiB apart from one
// start to the next on a busy machine. This figure does not move. Needs root (page frame numbers).
// Usage: tree_pages PID...
#include <fcntl.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static uint64_t* frames;
static size_t count, capacity;

static void add(uint64_t frame) {
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 1 << 16;
        frames = realloc(frames, capacity * sizeof *frames);
        if (!frames) { perror("tree_pages"); exit(1); }
    }
    frames[count++] = frame;
}

static int by_value(const void* a, const void* b) {
    const uint64_t x = *(const uint64_t*)a, y = *(const uint64_t*)b;
    return x < y ? -1 : x > y;
}

// The frames of one process's resident pages; a process that ended meanwhile adds nothing.
static void read_process(const char* pid, long page) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%s/smaps", pid);
    FILE* smaps = fopen(path, "r");
    snprintf(path, sizeof path, "/proc/%s/pagemap", pid);
    const int pagemap = open(path, O_RDONLY);
    if (!smaps || pagemap < 0) {
        if (smaps) fclose(smaps);
        if (pagemap >= 0) close(pagemap);
        return;
    }
    char line[4096];
    uint64_t start = 0, end = 0;
    uint64_t entries[512];
    while (fgets(line, sizeof line, smaps)) {
        uint64_t a, b, rss;
        if (sscanf(line, "%" SCNx64 "-%" SCNx64 " ", &a, &b) == 2 && strchr(line, '-') < strchr(line, ' ')) {
            start = a, end = b;
        } else if (sscanf(line, "Rss: %" SCNu64, &rss) == 1 && rss > 0) {
            // Only ranges with resident pages: the web process reserves tens of GiB it never touches.
            for (uint64_t at = start; at < end;) {
                const size_t n = (size_t)((end - at) / page < 512 ? (end - at) / page : 512);
                const ssize_t got = pread(pagemap, entries, n * 8, (off_t)(at / page * 8));
                if (got <= 0) break;
                for (ssize_t i = 0; i < got / 8; ++i) {
                    // Bit 63: present; bits 0-54: the frame.
                    if (entries[i] >> 63) add(entries[i] & ((1ULL << 55) - 1));
                }
                at += (uint64_t)(got / 8) * page;
            }
        }
    }
    fclose(smaps);
    close(pagemap);
}

int main(int argc, char** argv) {
    const long page = sysconf(_SC_PAGESIZE);
    for (int i = 1; i < argc; ++i) read_process(argv[i], page);
    qsort(frames, count, sizeof *frames, by_value);
    if (count > 0 && frames[count - 1] == 0) {
        fprintf(stderr, "tree_pages: no page frame numbers readable (root needed)\n");
        return 1;
    }
    size_t unique = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i == 0 || frames[i] != frames[i - 1]) ++unique;
    }
    printf("%zu\n", unique * (size_t)page / 1024);
    return 0;
}
