# tarvex_precompile_headers(<target> <kind> <header>...): the target's sources start from
# these headers precompiled. The first target of a kind compiles them and the later ones of
# that kind reuse them, which needs the same compiler flags: one kind per set of flags.
# Parsing the toolkit's headers is most of what a window's test compiles.
function(tarvex_precompile_headers target kind)
    # Lets the compiler cache find the precompiled headers where it runs the preprocessor.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
    get_property(first GLOBAL PROPERTY TARVEX_PRECOMPILED_${kind})
    if(first)
        target_precompile_headers(${target} REUSE_FROM ${first})
    else()
        target_precompile_headers(${target} PRIVATE ${ARGN})
        set_property(GLOBAL PROPERTY TARVEX_PRECOMPILED_${kind} ${target})
    endif()
endfunction()

# The toolkit's headers that most of the windows' and their tests' sources include.
set(TARVEX_QT_HEADERS
    <QAccessible> <QApplication> <QCheckBox> <QComboBox> <QLabel> <QMessageBox> <QPainter>
    <QPushButton> <QScreen> <QStyle> <QTimer> <QWidget>)
