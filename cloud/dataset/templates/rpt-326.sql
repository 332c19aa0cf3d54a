 select * from V_STOCKBILL where FTYPE=103 
