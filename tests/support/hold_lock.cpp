// tembrio-test-hold-lock DB [MS]: a second process that holds an exclusive lock on an SQLite
// file, as another running copy of the program in the middle of a write would. It takes the lock
// ("BEGIN EXCLUSIVE"), writes "locked" and a line break to standard output, and holds the lock
// until its standard input ends, or for MS milliseconds when given (a commit of that length);
// then it rolls back and exits 0. Exit 1 when it cannot lock.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tembrio-test-hold-lock DB [MS]\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot lock %s: %s\n", argv[1], db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    if (argc == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    } else {
        while (std::fgetc(stdin) != EOF) {
        }
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
