// CFGTR: the configurator.
#ifndef TARVELLO_CONFIGURATOR_CONFIGURATOR_H
#define TARVELLO_CONFIGURATOR_CONFIGURATOR_H

// The whole program: never returns.
[[noreturn]] void cfgtrMain();

#endif
