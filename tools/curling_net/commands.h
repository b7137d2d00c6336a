#pragma once

// Subcommands of curling-net. Each receives the arguments after its own name
// and returns the process exit status.
int run_info(int argc, char** argv);
int run_eval(int argc, char** argv);
int run_random(int argc, char** argv);
int run_planes(int argc, char** argv);
int run_rate(int argc, char** argv);
int run_search(int argc, char** argv);
