// SPDX-License-Identifier: MIT
//! The lexer benchmark's aho-corasick peer: leftmost-longest search over the
//! whole text with the crate's DFA or NFA, folding every token and
//! pass-through byte, or every token and run of bytes between tokens, into the
//! same stream as the C++ peers, inline.

use aho_corasick::{AhoCorasick, AhoCorasickBuilder, MatchKind};
use std::slice;

/// The benchmark's Stream (lexer_peers.h; TevrinAhoCorasickStream at the C
/// boundary): the same fold, item by item.
#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct Stream {
    digest: u64,
    tokens: u64,
    chars: u64,
}

impl Stream {
    #[inline(always)]
    fn token(&mut self, token: i32) {
        self.digest = self
            .digest
            .wrapping_mul(1099511628211)
            .wrapping_add(256)
            .wrapping_add(token as i64 as u64);
        self.tokens += 1;
    }

    #[inline(always)]
    fn char(&mut self, byte: u8) {
        self.digest = self.digest.wrapping_mul(1099511628211).wrapping_add(byte as u64);
        self.chars += 1;
    }
}

/// The benchmark's ItemStream (lexer_peers.h; TevrinAhoCorasickItems at the
/// C boundary): each token, and each run of bytes between tokens as its
/// length and first byte.
#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct Items {
    digest: u64,
    tokens: u64,
    runs: u64,
    chars: u64,
}

impl Items {
    #[inline(always)]
    fn token(&mut self, token: i32) {
        self.digest = self
            .digest
            .wrapping_mul(1099511628211)
            .wrapping_add(((token as i64 as u64) << 1) | 1);
        self.tokens += 1;
    }

    /// `run` is not empty.
    #[inline(always)]
    fn run(&mut self, run: &[u8]) {
        let count = run.len() as u64;
        self.digest = self
            .digest
            .wrapping_mul(1099511628211)
            .wrapping_add(((count << 8) | run[0] as u64) << 1);
        self.runs += 1;
        self.chars += count;
    }
}

/// A built automaton and the token of each of its pattern numbers.
pub struct Peer {
    automaton: AhoCorasick<u32>,
    tokens: Vec<i32>,
}

/// Builds the peer of `count` patterns (text i is `lengths[i]` bytes at
/// `texts[i]`, reported as `tokens[i]`; a later pattern wins over an
/// identical earlier one, as in the lexer). `dfa` picks the DFA, otherwise
/// the NFA. Null when the crate refuses the set (too many states for 32-bit
/// state numbers).
///
/// # Safety
/// The three arrays hold `count` entries, and each text its length of bytes.
#[no_mangle]
pub unsafe extern "C" fn tevrin_aho_corasick_build(
    dfa: bool,
    texts: *const *const u8,
    lengths: *const usize,
    tokens: *const i32,
    count: usize,
) -> *mut Peer {
    let texts = slice::from_raw_parts(texts, count);
    let lengths = slice::from_raw_parts(lengths, count);
    let tokens = slice::from_raw_parts(tokens, count);
    // Among identical texts the crate reports the lowest pattern number and
    // the lexer the pattern added last: so the last added goes first.
    let patterns: Vec<&[u8]> = (0..count)
        .rev()
        .map(|i| slice::from_raw_parts(texts[i], lengths[i]))
        .collect();
    let built = AhoCorasickBuilder::new()
        .match_kind(MatchKind::LeftmostLongest)
        .dfa(dfa)
        .build_with_size::<u32, _, _>(patterns);
    match built {
        Ok(automaton) => Box::into_raw(Box::new(Peer {
            automaton,
            tokens: tokens.iter().rev().copied().collect(),
        })),
        Err(_) => std::ptr::null_mut(),
    }
}

/// The stream of the whole text: the tokens of the leftmost-longest matches
/// and every byte between them.
///
/// # Safety
/// `peer` comes from `tevrin_aho_corasick_build`; `text` holds `length` bytes.
#[no_mangle]
pub unsafe extern "C" fn tevrin_aho_corasick_scan(peer: *const Peer, text: *const u8, length: usize) -> Stream {
    let peer = &*peer;
    let text = slice::from_raw_parts(text, length);
    let mut stream = Stream::default();
    let mut at = 0;
    for found in peer.automaton.find_iter(text) {
        for &byte in &text[at..found.start()] {
            stream.char(byte);
        }
        stream.token(peer.tokens[found.pattern()]);
        at = found.end();
    }
    for &byte in &text[at..] {
        stream.char(byte);
    }
    stream
}

/// The items of the whole text: the tokens of the leftmost-longest matches
/// and each non-empty gap between them as one run.
///
/// # Safety
/// `peer` comes from `tevrin_aho_corasick_build`; `text` holds `length` bytes.
#[no_mangle]
pub unsafe extern "C" fn tevrin_aho_corasick_items(peer: *const Peer, text: *const u8, length: usize) -> Items {
    let peer = &*peer;
    let text = slice::from_raw_parts(text, length);
    let mut items = Items::default();
    let mut at = 0;
    for found in peer.automaton.find_iter(text) {
        if found.start() != at {
            items.run(&text[at..found.start()]);
        }
        items.token(peer.tokens[found.pattern()]);
        at = found.end();
    }
    if at != text.len() {
        items.run(&text[at..]);
    }
    items
}

/// The heap the automaton reports for itself, in bytes (the crate's own
/// count, beside the allocator's).
///
/// # Safety
/// `peer` comes from `tevrin_aho_corasick_build`.
#[no_mangle]
pub unsafe extern "C" fn tevrin_aho_corasick_heap_bytes(peer: *const Peer) -> usize {
    (*peer).automaton.heap_bytes()
}

/// Frees a peer; null does nothing.
///
/// # Safety
/// `peer` comes from `tevrin_aho_corasick_build` and is not used again.
#[no_mangle]
pub unsafe extern "C" fn tevrin_aho_corasick_free(peer: *mut Peer) {
    if !peer.is_null() {
        drop(Box::from_raw(peer));
    }
}
