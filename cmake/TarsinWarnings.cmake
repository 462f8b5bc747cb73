# Project-wide compiler flags: warnings everywhere, errors on request (CI), sanitizers and fuzzing
# coverage on request.
add_compile_options(-Wall -Wextra -Wpedantic)
if(TARSIN_WERROR)
    add_compile_options(-Werror)
endif()
if(TARSIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
if(TARSIN_FUZZ)
    # Every library carries libFuzzer's coverage and the sanitizers, so that the fuzz targets link the
    # libraries themselves and still reach every branch of them.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
# Qt's textual SIGNAL()/SLOT() connections stay available; no implicit casts from char*.
add_compile_definitions(QT_NO_FOREACH)
