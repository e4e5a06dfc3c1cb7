// The assembly behind tarvex_raw_call (i386, the same on ELF and PE). It saves ESP in EDI,
// aligns to 16, then lowers ESP so that after the pushes and the call the callee is entered with
// ESP mod 16 = entryAlign. EBX, ESI and EDI are callee-saved in every convention used here.
#include "host/refhost/raw_call.h"

#ifdef _WIN32
#define TARVEX_FN_TYPE(name) ".def " #name "; .scl 2; .type 32; .endef\n"
#else
#define TARVEX_FN_TYPE(name) ".type " #name ", @function\n"
#endif

__asm__(
    ".text\n"
    ".globl tarvex_raw_call\n" TARVEX_FN_TYPE(tarvex_raw_call)
    "tarvex_raw_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 8(%ebp), %ebx\n"
    "  movl %esp, %edi\n"
    "  andl $-16, %esp\n"
    "  movl 8(%ebx), %ecx\n"
    "  leal 4(,%ecx,4), %eax\n"
    "  addl 12(%ebx), %eax\n"
    "  negl %eax\n"
    "  andl $15, %eax\n"
    "  subl %eax, %esp\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "1:\n"
    "  pushl 12(%ebx,%ecx,4)\n"
    "  decl %ecx\n"
    "  jnz 1b\n"
    "2:\n"
    "  movl %esp, %esi\n"
    "  movl 4(%ebx), %ecx\n"
    "  call *(%ebx)\n"
    "  movl %eax, 80(%ebx)\n"
    "  movl %edx, 84(%ebx)\n"
    "  movl %esp, %eax\n"
    "  subl %esi, %eax\n"
    "  movl %eax, 88(%ebx)\n"
    "  movl %edi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");
