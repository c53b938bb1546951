// The WebAssembly build's one program: "guess ARGS" runs seqconv-guess,
// "convert ARGS" seqconv-convert, each the command's own main (compiled
// here under another name), so that the page and the npm package run the
// very code the commands run. Each call gets a fresh instance of the
// module, as each command a fresh process: the commands' static state
// starts zeroed.
#include <cstdio>
#include <cstring>

int guess_main(int argc, char **argv);
int convert_main(int argc, char **argv);

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "guess") == 0)
        return guess_main(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "convert") == 0)
        return convert_main(argc - 1, argv + 1);
    std::fputs("usage: seqconv-web guess|convert ARGUMENT...\n", stderr);
    return 2;
}
