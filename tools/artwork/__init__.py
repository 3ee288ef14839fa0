"""Artwork generator for Тавремин (tarvelin).

Every picture the program ships is drawn here from code, so that the
resources can be rebuilt byte for byte with nothing but Debian's Python,
Pillow and Debian's font packages.
"""
